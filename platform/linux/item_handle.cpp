/*
 * Wraps Linux calls so that they act on an already open descriptor, by an empty path or its
 * /proc/self/fd name, and hand back errno as the result; the rename works on names in two open
 * folders instead.
 */
#include "platform/linux/item_handle.h"

#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace platform::linuxos {

int statOfItem(int item, struct stat& status) {
  return fstatat(item, "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// The mask drops file type bits, so a full st_mode can be passed: 0100644 becomes 0644.
int changeModeOfItem(int item, std::uint32_t mode) {
  // fchmod refuses path-only descriptors; the descriptor's own name reaches
  // sockets and unreadable files too.
  return chmod(descriptorPath(item).c_str(), mode & 07777) == 0 ? 0 : errno;
}

int changeOwnerOfItem(int item, std::uint32_t ownerId, std::uint32_t groupId) {
  return fchownat(item, "", ownerId, groupId, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int pathOfDescriptor(int fd, std::string& path) {
  char target[PATH_MAX];
  const ssize_t length = readlink(descriptorPath(fd).c_str(), target, sizeof target);
  if (length < 0) return errno;
  // readlink cuts a long target without an error, so a completely filled buffer is taken as cut
  // short.
  if (static_cast<size_t>(length) == sizeof target) return ENAMETOOLONG;
  path.assign(target, static_cast<size_t>(length));
  return 0;
}

int renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to) {
  return renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

}  // namespace platform::linuxos
