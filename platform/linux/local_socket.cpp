#include "platform/linux/local_socket.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/hosted/machine_root.h"

namespace platform::hosted {
namespace {

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool fillAddress(const std::string& path, SocketAddress& address) {
  sockaddr_un unixAddress{};
  unixAddress.sun_family = AF_UNIX;
  if (path.size() >= sizeof unixAddress.sun_path) return false;
  std::memcpy(unixAddress.sun_path, path.data(), path.size());
  std::memset(&address.storage, 0, sizeof address.storage);
  std::memcpy(&address.storage, &unixAddress, sizeof unixAddress);
  address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

}  // namespace

Result<SocketFileIdentity> bindInFolder(int socketFd, int folderFd, std::string_view name,
                                        unsigned mode, std::string_view macPath) {
  SocketAddress address;
  if (!fillAddress(descriptorPath(folderFd) + "/" + std::string(name), address))
    return systemError(ENAMETOOLONG, "bind", macPath);
  if (::bind(socketFd, address.get(), address.length) != 0)
    return systemError(errno, "bind", macPath);

  // The file's mode came through the umask; set it on the file we just
  // made, found again without following links.
  auto file = openSocketFile(folderFd, name, macPath);
  if (!file) return file.error();
  struct stat status;
  if (::fstat(file->get(), &status) != 0 ||
      ::chmod(descriptorPath(file->get()).c_str(), mode) != 0) {
    int error = errno;
    ::unlinkat(folderFd, std::string(name).c_str(), 0);
    return systemError(error, "bind", macPath);
  }
  return SocketFileIdentity{status.st_dev, status.st_ino};
}

Result<UniqueFd> openSocketFile(int folderFd, std::string_view name, std::string_view macPath) {
  UniqueFd file(::openat(folderFd, std::string(name).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return systemError(errno, "open socket", macPath);
  struct stat status;
  if (::fstat(file.get(), &status) != 0) return systemError(errno, "open socket", macPath);
  if (!S_ISSOCK(status.st_mode)) return systemError(ECONNREFUSED, "open socket", macPath);
  return file;
}

SocketAddress addressOfSocketFile(int socketFileFd) {
  SocketAddress address;
  // "/proc/self/fd/" and a descriptor number always fit.
  fillAddress(descriptorPath(socketFileFd), address);
  return address;
}

bool removeSocketFile(int folderFd, std::string_view name, const SocketFileIdentity* expected) {
  const std::string fileName(name);
  struct stat status;
  if (::fstatat(folderFd, fileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISSOCK(status.st_mode)) return false;
  if (expected && (status.st_dev != expected->device || status.st_ino != expected->inode))
    return false;
  return ::unlinkat(folderFd, fileName.c_str(), 0) == 0;
}

}  // namespace platform::hosted
