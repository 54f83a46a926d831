#include "platform/linux/root_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/posix/system_error.h"
#include "platform/string_format.h"

namespace platform::linuxos {
namespace {

using posix::systemError;
using posix::UniqueFd;

// The kernel never follows a link in a step: a link is opened itself.
constexpr int kStepFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// Most steps enter a folder: opening it as one saves asking what it is.
constexpr int kFolderStepFlags = kStepFlags | O_DIRECTORY;
// As many as the kernel follows in one lookup.
constexpr int kMaxLinkHops = 40;

// Puts the components of `text` before those still to be resolved. A
// trailing slash asks for a folder, as a final "." does.
void prependComponents(std::string_view text, std::deque<std::string>& pending) {
  std::vector<std::string> pieces;
  for (const std::string& piece : path::splitAtSlashes(text)) {
    if (!piece.empty()) pieces.push_back(piece);
  }
  if (!pieces.empty() && text.back() == '/') pieces.emplace_back(".");
  pending.insert(pending.begin(), pieces.begin(), pieces.end());
}

struct Folder {
  UniqueFd fd;
  std::string macPath;  // where the walk stands, links resolved
};

class Walk {
 public:
  Walk(int root, const WalkRequest& request) : root_(root), request_(request) {
    prependComponents(request.macPath, pending_);
  }

  Result<UniqueFd> run() {
    while (!pending_.empty()) {
      const std::string name = std::move(pending_.front());
      pending_.pop_front();
      if (name == ".") continue;
      if (name == "..") {
        // The stack, not the file system's "..": a folder moved away
        // meanwhile cannot take the walk out of the root.
        if (!folders_.empty()) folders_.pop_back();
        continue;
      }
      if (!pending_.empty()) {
        Status entered = enter(name);
        if (!entered) return entered.error();
        continue;
      }
      auto last = openLast(name);
      if (!last) return last.error();
      if (*last) return std::move(**last);
    }
    // The root itself, or a folder reached by "." or ".." or a link to one.
    UniqueFd here(openat(current(), ".", request_.flags | O_CLOEXEC, request_.mode));
    if (!here.valid()) return failure(errno);
    return here;
  }

 private:
  int current() const { return folders_.empty() ? root_ : folders_.back().fd.get(); }
  std::string currentMacPath() const { return folders_.empty() ? "/" : folders_.back().macPath; }

  Error failure(int errorNumber) const {
    return systemError(errorNumber, request_.operation, request_.macPath);
  }

  Error refusal(const std::string& linkPath) const {
    const std::string description =
        linkPath == request_.askedPath
            ? format("“%@” is a symbolic link that another user made.", linkPath)
            : format("The path “%@” passes through “%@”, a symbolic link that another user made.",
                     request_.askedPath, linkPath);
    return Error(ErrorCode::Refused, std::string(request_.operation),
                 std::string(request_.askedPath), description, kRefusedLinkSystemCode);
  }

  // A component before the last: a folder to stand in, or a link to follow.
  Status enter(const std::string& name) {
    UniqueFd folder(openat(current(), name.c_str(), kFolderStepFlags));
    if (folder.valid()) {
      folders_.push_back({std::move(folder), path::appendingComponent(currentMacPath(), name)});
      return Status::success();
    }
    if (errno != ENOTDIR) return failure(errno);
    UniqueFd item(openat(current(), name.c_str(), kStepFlags));
    if (!item.valid()) return failure(errno);
    struct stat status;
    if (fstatat(item.get(), "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
      return failure(errno);
    if (S_ISLNK(status.st_mode)) return follow(item.get(), status, name);
    if (!S_ISDIR(status.st_mode)) return failure(ENOTDIR);
    // A link swapped for a folder since the first look.
    folders_.push_back({std::move(item), path::appendingComponent(currentMacPath(), name)});
    return Status::success();
  }

  // The last component, opened with the caller's flags; none when it is a
  // link to follow, whose components now stand in its place.
  Result<std::optional<UniqueFd>> openLast(const std::string& name) {
    const int flags = request_.flags | O_CLOEXEC;
    UniqueFd item(openat(current(), name.c_str(), flags | O_NOFOLLOW, request_.mode));
    if (flags & O_NOFOLLOW) {
      if (!item.valid()) return failure(errno);
      return std::optional<UniqueFd>(std::move(item));
    }
    int openFailure = 0;
    if (item.valid()) {
      // Only a path-only open of a link succeeds without following it.
      if (!(flags & O_PATH)) return std::optional<UniqueFd>(std::move(item));
    } else {
      openFailure = errno;
      if (openFailure != ELOOP && openFailure != ENOTDIR) return failure(openFailure);
      item.reset(openat(current(), name.c_str(), kStepFlags));
      if (!item.valid()) return failure(openFailure);
    }
    struct stat status;
    if (fstatat(item.get(), "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
      return failure(errno);
    if (!S_ISLNK(status.st_mode)) {
      if (openFailure != 0) return failure(openFailure);
      return std::optional<UniqueFd>(std::move(item));
    }
    Status followed = follow(item.get(), status, name);
    if (!followed) return followed.error();
    return std::optional<UniqueFd>();
  }

  // Owner and text both come from `link`, the descriptor of the link itself,
  // so no other link can be swapped in between the check and the reading.
  Status follow(int link, const struct stat& status, const std::string& name) {
    if (++hops_ > kMaxLinkHops) return failure(ELOOP);
    // A proc file system's links lead to objects, not to the paths they read.
    struct statfs fileSystem;
    if (fstatfs(link, &fileSystem) != 0) return failure(errno);
    if (fileSystem.f_type == PROC_SUPER_MAGIC) return failure(ELOOP);
    // Anyone else's link in a folder they can write could aim root anywhere.
    if (geteuid() == 0 && status.st_uid != 0)
      return refusal(path::appendingComponent(currentMacPath(), name));
    char target[PATH_MAX];
    const ssize_t length = readlinkat(link, "", target, sizeof target);
    if (length < 0) return failure(errno);
    if (static_cast<size_t>(length) == sizeof target) return failure(ENAMETOOLONG);
    if (length == 0) return failure(ENOENT);
    const std::string_view text(target, static_cast<size_t>(length));
    if (text.front() == '/') folders_.clear();
    prependComponents(text, pending_);
    return Status::success();
  }

  const int root_;
  const WalkRequest& request_;
  std::vector<Folder> folders_;  // entered below the root
  std::deque<std::string> pending_;
  int hops_ = 0;
};

}  // namespace

Result<UniqueFd> openByWalk(int root, const WalkRequest& request) {
  if (request.macPath.size() >= PATH_MAX)
    return systemError(ENAMETOOLONG, request.operation, request.macPath);
  return Walk(root, request).run();
}

}  // namespace platform::linuxos
