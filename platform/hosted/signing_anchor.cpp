#include "platform/hosted/signing_anchor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/machine_root.h"

namespace platform::hosted {
namespace {

bool isAnchorNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == ' ' || c == '.' || c == '_' || c == '-' || c == '(' || c == ')';
}

}  // namespace

bool isValidAnchorName(std::string_view name) {
  return !name.empty() && name.size() <= 128 && name.front() != '.' && name.front() != ' ' &&
         std::all_of(name.begin(), name.end(), isAnchorNameCharacter);
}

bool isValidAnchorKey(std::string_view key) {
  return key.size() >= kMinimumAnchorKeySize && key.size() <= kMaximumAnchorKeySize;
}

std::string anchorKeyPath(std::string_view anchorName) {
  std::string path(conventions::kCodeSigningAnchorsFolder);
  path += '/';
  path += anchorName;
  path += ".key";
  return path;
}

std::optional<std::string> readTrustedAnchorKey(const MachineRoot& root,
                                                std::string_view anchorName) {
  if (!isValidAnchorName(anchorName)) return std::nullopt;
  // O_NONBLOCK: a planted FIFO must not hang the verifier.
  auto fd = root.open(anchorKeyPath(anchorName), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0,
                      "readAnchorKey");
  if (!fd) return std::nullopt;

  struct stat status;
  if (::fstat(fd->get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  if ((status.st_mode & 077) != 0) return std::nullopt;
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) return std::nullopt;
  if (status.st_size < off_t(kMinimumAnchorKeySize) ||
      status.st_size > off_t(kMaximumAnchorKeySize))
    return std::nullopt;

  std::string key(std::size_t(status.st_size), '\0');
  std::size_t done = 0;
  while (done < key.size()) {
    const ssize_t n = ::pread(fd->get(), key.data() + done, key.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += std::size_t(n);
  }
  return key;
}

}  // namespace platform::hosted
