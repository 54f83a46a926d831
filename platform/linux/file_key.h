// A file as the kernel tells files apart, whatever name it goes by.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>

namespace platform::linuxos {

struct FileKey {
  std::uint32_t deviceMajor = 0;
  std::uint32_t deviceMinor = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const FileKey&, const FileKey&) = default;
};

inline FileKey fileKeyOf(const struct stat& status) {
  return {major(status.st_dev), minor(status.st_dev), status.st_ino};
}

}  // namespace platform::linuxos
