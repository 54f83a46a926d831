// Who is at the other end of an accepted Unix stream connection, from the
// kernel only: never from anything the peer wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/code_signing.h"
#include "platform/posix/unique_fd.h"
#include "platform/process.h"

namespace platform::linuxos {

struct PeerCredentials {
  ProcessId processId;
  std::uint32_t userId;
  // Pins the connecting process, so that its pid cannot be reused unseen;
  // invalid when the kernel would not give one.
  posix::UniqueFd pidfd;
};

// Taken right after accept(): the process that connected, as the kernel
// recorded it at connect().
std::optional<PeerCredentials> peerCredentialsOf(int connection);

// The code identity of an executable the peer runs, open as `imageFd`, whose
// path the kernel gives as `hostPath`; none when the caller cannot judge it
// (outside the machine it serves, unreadable). Reads must be positional.
using ImageJudge =
    std::function<std::optional<CodeIdentity>(int imageFd, const std::string& hostPath)>;

// The code identity of the image that sent what has been read from
// `connection` so far, as `judge` sees it; none when it cannot be
// established, or when the process runs code beside that image and the
// system's libraries. The peer must still be connected, so call this before
// closing the connection.
std::optional<CodeIdentity> codeIdentityOfPeer(int connection, const PeerCredentials& peer,
                                               const ImageJudge& judge);

// Whether a process of the peer's user, without root's rights, could open
// the peer's memory: the kernel gives the /proc entries of a process that
// is not dumpable (and of any process of root) to root. True when that
// cannot be established for the connecting process.
bool memoryOfPeerIsOpenToItsUser(const PeerCredentials& peer);

}  // namespace platform::linuxos
