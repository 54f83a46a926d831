#include "platform/linux/root_lookup.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/posix/system_error.h"

namespace platform::linuxos {
namespace {

using posix::UniqueFd;

// Set once the kernel has said it lacks the call.
std::atomic<bool> kernelLacksOpenat2{false};

// What openat() passes on of its flags and mode; openat2() refuses the rest
// instead of ignoring it.
open_how howOpenatWould(const WalkRequest& request) {
  constexpr int kPathOnlyFlags = O_DIRECTORY | O_NOFOLLOW | O_PATH | O_CLOEXEC;
  const int flags = request.flags | O_CLOEXEC;
  const bool creates = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
  open_how how{};
  how.flags =
      static_cast<__u64>(static_cast<unsigned>((flags & O_PATH) ? flags & kPathOnlyFlags : flags));
  how.mode = creates ? static_cast<__u64>(request.mode & 07777) : 0;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return how;
}

bool walkMustAnswer(int errorNumber) {
  switch (errorNumber) {
    case ELOOP:   // a link
    case EAGAIN:  // a rename meanwhile may have taken ".." elsewhere
    case EXDEV:   // ".." seen leaving the root
    case EINVAL:  // a request openat2() takes more strictly than openat()
      return true;
    case ENOSYS:
      kernelLacksOpenat2.store(true, std::memory_order_relaxed);
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<Result<UniqueFd>> openWithoutLinks(int root, const WalkRequest& request) {
  if (kernelLacksOpenat2.load(std::memory_order_relaxed)) return std::nullopt;
  if (request.macPath.size() >= PATH_MAX)
    return Result<UniqueFd>(posix::systemError(ENAMETOOLONG, request.operation, request.macPath));
  // The walk reads "a/" as "a/." and so knows no trailing slash; the kernel
  // would answer a create through one otherwise.
  if (request.macPath.ends_with('/')) return std::nullopt;
  const std::string path(request.macPath);
  open_how how = howOpenatWould(request);
  UniqueFd opened(static_cast<int>(::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how)));
  if (opened.valid()) return Result<UniqueFd>(std::move(opened));
  const int failure = errno;
  if (walkMustAnswer(failure)) return std::nullopt;
  return Result<UniqueFd>(posix::systemError(failure, request.operation, request.macPath));
}

Result<UniqueFd> openInRoot(int root, const WalkRequest& request) {
  if (auto answered = openWithoutLinks(root, request)) return std::move(*answered);
  return openByWalk(root, request);
}

}  // namespace platform::linuxos
