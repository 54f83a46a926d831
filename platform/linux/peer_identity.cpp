// The sender's code identity, safe against the exec race.
//
// The race: a process connects, sends its message and then execve()s a
// legitimately signed program. Looking at /proc/<pid>/exe after the message
// arrived would then show the signed program, not the image that wrote the
// message. What closes it is the order of the checks:
//
//   (a) open /proc/<pid>/exe and establish the identity of that image;
//   (b) make sure the process runs no code beside that image and the
//       system's libraries: no other executable mapping, no loader variable
//       in the environment it started with, no tracer (process_code.h);
//   (c) then verify that the process still holds its end of this very
//       connection, and only through close-on-exec descriptors.
//
// An execve() closes close-on-exec descriptors. So if the peer exec'd before
// (c), its end of the connection is gone (or survives only without
// close-on-exec, which is refused); if it exec'd only after (c), the image
// seen at (a) and the address space seen at (b) were still those that had
// been running since the message was written. Doing (a) or (b) after (c)
// would let the peer pass (c) and then exec a clean signed program.
// (d) The pidfd taken at accept() must still refer to a live process, so the
// pid cannot have been recycled during (a) to (c).
//
// (b) sees the process as it is once the whole message is in, while the
// sender still waits connected: code loaded later cannot have written the
// message, and code loaded earlier that is still there is refused. It cannot
// see code that wrote the message and then removed itself (a library that
// unmapped itself, an overwritten environment block, a tracer that
// detached), nor another process of the same user that wrote the sender's
// memory or took a copy of its descriptor (/proc/<pid>/mem,
// process_vm_writev, pidfd_getfd), which needs no tracer at all.
//
// What this relies on: senders connect with SOCK_CLOEXEC (sendMessage does),
// and the signed program does not itself mark descriptors it inherited
// close-on-exec. A sender whose descriptor lives in another process (fork,
// descriptor passing) or in a thread with its own descriptor table fails (c)
// and simply has no identity.
#include "platform/linux/peer_identity.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/linux/file_key.h"
#include "platform/linux/item_handle.h"
#include "platform/linux/process_code.h"
#include "platform/posix/descriptor_io.h"
#include "platform/posix/folder_stream.h"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace platform::linuxos {
namespace {

using posix::FolderStream;
using posix::UniqueFd;

std::optional<std::string> readLink(const std::string& path) {
  char target[PATH_MAX];
  ssize_t length = ::readlink(path.c_str(), target, sizeof target);
  if (length < 0 || static_cast<size_t>(length) == sizeof target) return std::nullopt;
  return std::string(target, static_cast<size_t>(length));
}

std::string procPath(ProcessId pid, std::string_view rest) {
  return "/proc/" + std::to_string(pid) + "/" + std::string(rest);
}

struct RunningImage {
  CodeIdentity identity;
  FileKey file;
};

// (a) The image the process runs now, judged from an open descriptor of it.
std::optional<RunningImage> identityOfRunningImage(ProcessId pid, const ImageJudge& judge) {
  UniqueFd image(::open(procPath(pid, "exe").c_str(), O_RDONLY | O_CLOEXEC));
  if (!image.valid()) return std::nullopt;
  struct stat status;
  // A deleted executable has no path to judge it by.
  if (::fstat(image.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink == 0)
    return std::nullopt;
  // The path of the file we opened, not a second look at the process.
  std::string hostPath;
  if (pathOfDescriptor(image.get(), hostPath) != 0) return std::nullopt;
  auto identity = judge(image.get(), hostPath);
  if (!identity) return std::nullopt;
  return RunningImage{std::move(*identity), fileKeyOf(status)};
}

// The inode of the socket at the other end of `connection`, from the
// kernel's socket diagnostics.
std::optional<std::uint32_t> peerSocketInode(int connection) {
  struct stat status;
  if (::fstat(connection, &status) != 0) return std::nullopt;

  UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!netlink.valid()) return std::nullopt;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_UNIX;
  message.request.udiag_states = ~0U;
  message.request.udiag_ino = static_cast<std::uint32_t>(status.st_ino);
  message.request.udiag_show = UDIAG_SHOW_PEER;
  message.request.udiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.udiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(netlink.get(), &message, sizeof message, 0,
               reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
    return std::nullopt;

  // The kernel answers while handling the request, so the reply is queued.
  alignas(nlmsghdr) char reply[8192];
  ssize_t length = ::recv(netlink.get(), reply, sizeof reply, MSG_DONTWAIT);
  if (length < 0) return std::nullopt;
  auto* header = reinterpret_cast<nlmsghdr*>(reply);
  std::size_t remaining = static_cast<std::size_t>(length);
  // NLMSG_OK, without its comparison of a signed length with an unsigned one.
  const auto holdsAMessage = [&] {
    return remaining >= sizeof(nlmsghdr) && header->nlmsg_len >= sizeof(nlmsghdr) &&
           header->nlmsg_len <= remaining;
  };
  for (; holdsAMessage(); header = NLMSG_NEXT(header, remaining)) {
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // an error or end
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) return std::nullopt;
    auto* diag = static_cast<unix_diag_msg*>(NLMSG_DATA(header));
    if (diag->udiag_ino != message.request.udiag_ino) continue;
    int attributesLength = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *diag));
    auto* attribute = reinterpret_cast<rtattr*>(diag + 1);
    for (; RTA_OK(attribute, attributesLength); attribute = RTA_NEXT(attribute, attributesLength)) {
      if (attribute->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
        std::uint32_t inode;
        std::memcpy(&inode, RTA_DATA(attribute), sizeof inode);
        return inode;
      }
    }
  }
  return std::nullopt;
}

bool isCloseOnExec(ProcessId pid, const char* descriptorName) {
  UniqueFd info(::open(procPath(pid, std::string("fdinfo/") + descriptorName).c_str(),
                       O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!info.valid() || posix::readAll(info.get(), text, 64 * 1024) != 0) return false;
  size_t flags = text.find("flags:");
  if (flags == std::string::npos) return false;
  unsigned long value = std::strtoul(text.c_str() + flags + std::strlen("flags:"), nullptr, 8);
  return (value & O_CLOEXEC) != 0;
}

// (c) The process holds the socket `peerInode`, and every descriptor it
// holds it by is close-on-exec.
bool holdsOnlyCloseOnExec(ProcessId pid, std::uint32_t peerInode) {
  FolderStream folder(::opendir(procPath(pid, "fd").c_str()));
  if (!folder) return false;
  const std::string wanted = "socket:[" + std::to_string(peerInode) + "]";
  bool found = false;
  bool allCloseOnExec = true;
  while (dirent* entry = ::readdir(folder.get())) {
    if (entry->d_name[0] == '.') continue;
    auto target = readLink(procPath(pid, std::string("fd/") + entry->d_name));
    if (!target || *target != wanted) continue;
    found = true;
    if (!isCloseOnExec(pid, entry->d_name)) allCloseOnExec = false;
  }
  return found && allCloseOnExec;
}

// (d) Signal 0 reaches only a process that has not been reaped.
bool isAlive(int pidfd) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0;
}

}  // namespace

std::optional<PeerCredentials> peerCredentialsOf(int connection) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      credentials.pid <= 0)
    return std::nullopt;
  int pidfd = -1;
  length = sizeof pidfd;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) != 0) {
    // Older kernels: the nearest stand-in, taken as early as we can.
    pidfd = static_cast<int>(::syscall(SYS_pidfd_open, credentials.pid, 0));
  }
  // Without a pidfd the peer is still reported, but never with an identity.
  if (pidfd >= 0) ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return PeerCredentials{credentials.pid, credentials.uid, UniqueFd(pidfd)};
}

bool memoryOfPeerIsOpenToItsUser(const PeerCredentials& peer) {
  if (!peer.pidfd.valid()) return true;
  // Its "mem" entry: the folder /proc/<pid> keeps its user's name whatever
  // the process's state.
  struct stat status;
  if (::stat(procPath(peer.processId, "mem").c_str(), &status) != 0) return true;
  // Read while the process lived: the entry was its own, not a successor's.
  if (!isAlive(peer.pidfd.get())) return true;
  return status.st_uid != 0;
}

std::optional<CodeIdentity> codeIdentityOfPeer(int connection, const PeerCredentials& peer,
                                               const ImageJudge& judge) {
  if (!peer.pidfd.valid()) return std::nullopt;
  auto image = identityOfRunningImage(peer.processId, judge);  // (a) first
  if (!image) return std::nullopt;
  if (!runsOnlyImageAndSystemCode(peer.processId, image->file)) return std::nullopt;  // (b)
  auto peerInode = peerSocketInode(connection);
  if (!peerInode || !holdsOnlyCloseOnExec(peer.processId, *peerInode)) return std::nullopt;  // (c)
  if (!isAlive(peer.pidfd.get())) return std::nullopt;                                       // (d)
  return std::move(image->identity);
}

}  // namespace platform::linuxos
