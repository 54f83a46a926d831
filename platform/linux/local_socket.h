// Unix-domain socket names inside the machine root, used without following
// a link that someone could have planted at the name.
//
// Socket addresses are paths the kernel resolves itself. Binding goes
// through "/proc/self/fd/<folder>/<name>" on a folder already opened inside
// the root; connecting goes through "/proc/self/fd/<fd>" of the socket file
// opened O_PATH | O_NOFOLLOW. Either form is short enough for sockaddr_un
// however deep the root lies, and nothing is resolved a second time.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/posix/unique_fd.h"
#include "platform/process.h"
#include "platform/result.h"

namespace platform::linuxos {

// Identifies one socket file, to remove it only while it is still ours.
struct SocketFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// Binds `socketFd` to `name` in `folderFd`, then opens it to everybody
// (`mode`), as the socket file's permissions decide who may connect.
// Answers the file's identity. `macPath` names it in errors.
Result<SocketFileIdentity> bindInFolder(int socketFd, int folderFd, std::string_view name,
                                        unsigned mode, std::string_view macPath);

// The socket file at `name` in `folderFd` itself, opened O_PATH; fails with
// NotFound when nothing is there and Refused when it is not a socket.
Result<posix::UniqueFd> openSocketFile(int folderFd, std::string_view name,
                                       std::string_view macPath);

// connect() or sendto() address of a socket file opened by openSocketFile.
struct SocketAddress {
  sockaddr_storage storage;
  socklen_t length;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};
SocketAddress addressOfSocketFile(int socketFileFd);

// Removes `name` when it is a socket (and, when given, that very socket);
// a link or anything else there stays.
bool removeSocketFile(int folderFd, std::string_view name,
                      const SocketFileIdentity* expected = nullptr);

// A Unix-domain socket of `type` (SOCK_STREAM or SOCK_DGRAM), close-on-exec
// from the start so that no child started meanwhile inherits it; invalid,
// with errno set, when the system has none to give.
posix::UniqueFd openLocalSocket(int type, bool nonBlocking);

// The next connection waiting on `listener`, non-blocking and close-on-exec;
// -1 with errno set when there is none.
int acceptConnection(int listener);

// Who sent a datagram, as the kernel recorded it.
struct DatagramSender {
  ProcessId processId;
  std::uint32_t userId;
};

// Makes every datagram `socket` queues from now on carry its sender; call it
// before the socket has a name. Answers 0, else the errno of the failed call.
int receiveSenderOfEachDatagram(int socket);

// Reads one datagram into `buffer`: answers its whole size (more than the
// buffer holds when it was cut short) and sets `sender` when the kernel
// said who sent it; -1 with errno set when none could be read. Descriptors
// that someone passed along are closed by the kernel, never installed here.
ssize_t receiveDatagram(int socket, std::span<char> buffer, std::optional<DatagramSender>& sender);

}  // namespace platform::linuxos
