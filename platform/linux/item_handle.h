// Descriptors that name an item without opening it (O_PATH): a link, a
// socket or a file nobody may read is looked at and changed through such a
// descriptor, never through its path again, so nothing can be swapped in
// between.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace platform::linuxos {

// The open(2) flag of such a descriptor; with O_NOFOLLOW a link at the last
// component is the item named.
inline constexpr int kItemHandle = O_PATH;

// Each answers 0 on success, else the errno of the failed call.
// The item itself, a link included.
int statOfItem(int item, struct stat& status);
int changeModeOfItem(int item, std::uint32_t mode);
int changeOwnerOfItem(int item, std::uint32_t ownerId, std::uint32_t groupId);

// A name the kernel resolves to the open descriptor's very object
// ("/proc/self/fd/<n>"), for calls that take only a path.
std::string descriptorPath(int fd);
// The path the kernel gives the object of the open descriptor.
int pathOfDescriptor(int fd, std::string& path);

// renameat() that fails with EEXIST instead of replacing what is at `to`.
int renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to);

}  // namespace platform::linuxos
