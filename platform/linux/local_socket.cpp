/*
 * Binds, finds, checks and removes Unix-domain socket files relative to open folders, and creates,
 * accepts on and reads from the sockets themselves. Binding and connecting share one address
 * builder, fed with /proc/self/fd paths. An address for connecting holds a descriptor number, so
 * the socket file's descriptor must stay open until the address has been used. The identity
 * returned by binding can later be given to removal, which then spares a different socket that has
 * taken the name.
 */
#include "platform/linux/local_socket.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/item_handle.h"
#include "platform/posix/system_error.h"

namespace platform::linuxos {
namespace {

using posix::systemError;
using posix::UniqueFd;

bool fillAddress(const std::string& path, SocketAddress& address) {
  sockaddr_un unixAddress{};
  unixAddress.sun_family = AF_UNIX;
  // Leaves room for the ending NUL: with a 108-byte sun_path, the longest path that fits has 107
  // characters.
  if (path.size() >= sizeof unixAddress.sun_path) return false;
  std::memcpy(unixAddress.sun_path, path.data(), path.size());
  std::memset(&address.storage, 0, sizeof address.storage);
  std::memcpy(&address.storage, &unixAddress, sizeof unixAddress);
  // Counts the family field, the path and its NUL, not the whole structure. "/proc/self/fd/7/log"
  // has 19 characters, so with sun_path at offset 2 the length is 22.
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
    // Kept before the cleanup, because unlinkat may overwrite errno.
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
  // The open itself succeeds on a link or a plain file, as O_PATH and O_NOFOLLOW yield the item at
  // the name, so the type has to be checked here.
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
  // Inode numbers are unique only within one device, so both must match. Without an expected
  // identity, whatever socket has the name is removed.
  if (expected && (status.st_dev != expected->device || status.st_ino != expected->inode))
    return false;
  return ::unlinkat(folderFd, fileName.c_str(), 0) == 0;
}

UniqueFd openLocalSocket(int type, bool nonBlocking) {
  return UniqueFd(::socket(AF_UNIX, type | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0));
}

int acceptConnection(int listener) {
  // Linux does not pass the listener's own flags on to accepted connections, so both are asked for
  // again.
  return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

int receiveSenderOfEachDatagram(int socket) {
  constexpr int kOn = 1;
  return ::setsockopt(socket, SOL_SOCKET, SO_PASSCRED, &kOn, sizeof kOn) == 0 ? 0 : errno;
}

ssize_t receiveDatagram(int socket, std::span<char> buffer, std::optional<DatagramSender>& sender) {
  iovec data{buffer.data(), buffer.size()};
  // Room for the credentials alone.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = ::recvmsg(socket, &message, MSG_TRUNC | MSG_CMSG_CLOEXEC);
  // Cleared before the result is checked, so a failed read or a datagram without credentials does
  // not leave the previous sender in place.
  sender.reset();
  if (got < 0) return got;
  for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
    // The length check makes sure that a whole ucred is there before it is copied out; other
    // control messages are passed over.
    if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_CREDENTIALS ||
        part->cmsg_len < CMSG_LEN(sizeof(ucred)))
      continue;
    ucred credentials;
    std::memcpy(&credentials, CMSG_DATA(part), sizeof credentials);
    sender = DatagramSender{credentials.pid, credentials.uid};
    break;
  }
  return got;
}

}  // namespace platform::linuxos
