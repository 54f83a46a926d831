// Message ports as Unix stream sockets in the machine root's
// "/private/var/run/messageports", one message per connection.
//
// The receiving side never blocks its run loop on a client: sockets are
// non-blocking, each connection is read as its bytes arrive, and one that
// is too big or too slow is dropped, one of too many makes way for a
// newcomer (message_port_wire.h). The sender stays connected until the port
// has looked at it, so that the port can establish who sent the message
// (peer_identity.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/hosted/code_identity.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/message_port_wire.h"
#include "platform/linux/local_socket.h"
#include "platform/linux/peer_identity.h"
#include "platform/message_port.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

// Keeps "/proc/self/fd/<n>/<name>" within a socket address.
constexpr size_t kMaximumPortNameLength = 80;
// One call of acceptClients takes at most this many; it counts on the loop to report the listener
// again while clients are still queued.
constexpr int kAcceptsPerTurn = 32;

// This is a macOS path, not a host path: it has to go through the machine root before a system
// call can use it, and error messages show it as it stands.
std::string portPath(std::string_view name) {
  return std::string(conventions::kMessagePortsFolder) + "/" + std::string(name);
}

Status checkPortName(std::string_view name, std::string_view operation) {
  // The name becomes a single path component, so a "/" would lead out of the folder and a NUL
  // would cut the path short. The length counts bytes: with 80, a ten-digit descriptor gives 14 +
  // 10 + 1 + 80 = 105 characters, within the 108 bytes of a Linux socket address.
  if (!name.empty() && name.size() <= kMaximumPortNameLength && name != "." && name != ".." &&
      name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos)
    return Status::success();
  return Error(ErrorCode::InvalidArgument, std::string(operation), std::string(name),
               format("“%@” isn’t a valid message port name.", name), EINVAL);
}

// A sender's image is judged by its macOS path; one outside the machine has
// no identity there.
linuxos::ImageJudge imageInMachine(const MachineRoot& root) {
  // The closure keeps only a reference to `root`, so it must not outlive it; deliver() uses it
  // within one expression.
  return [&root](int imageFd, const std::string& hostPath) -> std::optional<CodeIdentity> {
    auto macPath = root.macPathOfHostPath(hostPath);
    if (!macPath) return std::nullopt;
    auto identity = codeIdentityOfDescriptor(root, imageFd, *macPath);
    // An image whose identity can't be read counts the same as one outside the machine: no
    // identity, rather than an error.
    if (!identity) return std::nullopt;
    return std::move(identity).value();
  };
}

// send() uses this for a missing folder, a missing socket file and a socket nobody listens on;
// `systemCode` is what still tells these cases apart.
Error portNotFound(std::string_view name, int systemCode) {
  return Error(ErrorCode::NotFound, "send message", portPath(name),
               format("The message port “%@” couldn’t be found.", name), systemCode);
}

// A connection goes from acceptClients() through readFrom() to either deliver() or drop(), with
// timeUp() choosing between the two when the deadline passes. All of it runs in callbacks of one
// loop and takes no locks. Those callbacks capture `this`, so the destructor has to remove each
// source that is still registered.
class HostedMessagePort final : public LocalMessagePort {
 public:
  HostedMessagePort(const MachineRoot& root, RunLoop& loop, Callback callback, ParentHandle place,
                    UniqueFd listener, linuxos::SocketFileIdentity file)
      : root_(root),
        loop_(loop),
        callback_(std::make_shared<const Callback>(std::move(callback))),
        place_(std::move(place)),
        listener_(std::move(listener)),
        file_(file) {
    // The listener must already be listening here, as createLocal() sees to, because the loop may
    // call acceptClients() from its next turn on.
    listenerSource_ = loop_.addDescriptorSource(listener_.get(), [this] { acceptClients(); });
  }

  ~HostedMessagePort() override {
    // Sources go first, while their descriptors are still open: the sockets close only when the
    // members are destroyed, after this body.
    loop_.removeSource(listenerSource_);
    for (auto& [key, connection] : connections_) {
      loop_.removeSource(connection.readSource);
      loop_.removeSource(connection.deadline);
    }
    // The identity recorded at bind time goes along, so that this port's file can be told from
    // another that has since taken the name.
    linuxos::removeSocketFile(place_.directory.get(), place_.name, &file_);
  }

 private:
  // No field names the stage a connection is in; the byte counts tell it. Fewer than 8 header
  // bytes means the header is being read, then fewer payload bytes than announced means the
  // payload, and after that whatever arrives is trailer.
  struct Connection {
    UniqueFd socket;
    linuxos::PeerCredentials peer;
    RunLoop::SourceId readSource = 0;
    RunLoop::SourceId deadline = 0;
    // The deadline is counted from `accepted` and does not move when bytes arrive; `lastProgress`
    // moves with every read and only decides who is idlest when a slot is needed.
    RunLoop::TimePoint accepted;
    RunLoop::TimePoint lastProgress;
    unsigned char header[kMessageHeaderSize];
    size_t headerBytes = 0;
    // Until the header is complete this holds a payload length of 0, which would match
    // `payloadBytes` at once. Tests for a whole message therefore check `headerBytes` as well.
    MessageHeader decoded{};
    std::string payload;
    size_t payloadBytes = 0;
    // A proof takes 8 + 32 = 40 bytes, so this holds 41: a full buffer shows that more than one
    // proof was sent.
    char trailer[kAuthorizationTrailerSize + 1];
    size_t trailerBytes = 0;
  };

  void acceptClients() {
    // Bounded, so that a flood of connections cannot keep the loop from
    // reading the ones it holds.
    for (int accepts = 0; accepts < kAcceptsPerTurn; ++accepts) {
      int accepted = linuxos::acceptConnection(listener_.get());
      if (accepted < 0) {
        // An interrupted call or a client that left while queued says nothing about the next one
        // in the queue. Any other failure, an empty queue included, ends this turn.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      UniqueFd socket(accepted);
      // The user must be known before a slot is given, since the limits are per user. A client
      // without credentials is closed as `socket` goes out of scope.
      auto peer = linuxos::peerCredentialsOf(socket.get());
      if (!peer) continue;
      if (!makeRoomFor(peer->userId)) continue;  // closed

      // Callbacks carry this key rather than the descriptor, whose number the system reuses after
      // a close. A callback for a connection that is gone then finds nothing instead of a
      // stranger's connection.
      const std::uint64_t key = nextKey_++;
      Connection& connection = connections_[key];
      connection.socket = std::move(socket);
      connection.peer = std::move(*peer);
      connection.accepted = connection.lastProgress = RunLoop::Clock::now();
      connection.readSource =
          loop_.addDescriptorSource(connection.socket.get(), [this, key] { readFrom(key); });
      // This first deadline covers the header alone; extendDeadline() replaces it once the payload
      // length is known.
      connection.deadline = loop_.addTimer(kHeaderTimeout, false, [this, key] { timeUp(key); });
    }
  }

  bool makeRoomFor(std::uint32_t userId) {
    // The two vectors run in parallel, so the index that connectionToEvict() returns in `held`
    // also finds the key in `keys`.
    std::vector<HeldConnection> held;
    std::vector<std::uint64_t> keys;
    for (const auto& [key, connection] : connections_) {
      held.push_back({connection.peer.userId, connection.lastProgress});
      keys.push_back(key);
    }
    if (auto victim = connectionToEvict(held, userId)) drop(keys[*victim]);
    // Checked after the drop, so that the caller adds to at most 15 connections and the map never
    // holds more than 16.
    return connections_.size() < kMaximumPortConnections;
  }

  // Reads until the socket has no more to give. deliver() and drop() erase the connection, so
  // `connection` dangles after either, and every call to them here returns at once.
  void readFrom(std::uint64_t key) {
    auto found = connections_.find(key);
    if (found == connections_.end()) return;
    Connection& connection = found->second;
    while (true) {
      char* into;
      size_t wanted;
      // Worked out before the read, so that the bytes are credited to the part they were asked
      // for, even when they complete it. With an empty payload it is true right after the header.
      // The payload branch is then skipped, where a read of 0 bytes would return 0 and look like
      // the sender's end.
      const bool afterPayload = connection.headerBytes == sizeof connection.header &&
                                connection.payloadBytes == connection.decoded.payloadLength;
      if (connection.headerBytes < sizeof connection.header) {
        into = reinterpret_cast<char*>(connection.header) + connection.headerBytes;
        // Asking only for what the header still lacks keeps payload bytes out of it: after 3
        // bytes, the next read asks for 5.
        wanted = sizeof connection.header - connection.headerBytes;
      } else if (!afterPayload) {
        into = connection.payload.data() + connection.payloadBytes;
        wanted = connection.decoded.payloadLength - connection.payloadBytes;
      } else {
        // Up to the sender's end; a byte past the longest trailer tells
        // what is no proof.
        into = connection.trailer + connection.trailerBytes;
        wanted = sizeof connection.trailer - connection.trailerBytes;
        // The 41st byte has arrived, so the trailer can't be a proof whatever follows; the message
        // is delivered without waiting for the end.
        if (wanted == 0) return deliver(key);
      }

      ssize_t got = ::read(connection.socket.get(), into, wanted);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more to come
      if (got == 0 && afterPayload) return deliver(key);                 // the sender's end
      // This takes in read errors too, even after a whole payload: there, only an orderly end, a
      // full trailer buffer or the deadline delivers the message.
      if (got <= 0) return drop(key);  // ended before the message did

      connection.lastProgress = RunLoop::Clock::now();
      if (connection.headerBytes < sizeof connection.header) {
        connection.headerBytes += static_cast<size_t>(got);
        if (connection.headerBytes < sizeof connection.header) continue;
        const auto decoded = decodeMessageHeader(connection.header);
        if (!decoded) return drop(key);  // too long
        connection.decoded = *decoded;
        // The whole announced length is allocated at once, before any of it arrives. With 16
        // connections of at most 1 MiB each, payloads being read take no more than 16 MiB.
        connection.payload.resize(connection.decoded.payloadLength);
        extendDeadline(key, connection);
      } else if (!afterPayload) {
        connection.payloadBytes += static_cast<size_t>(got);
      } else {
        connection.trailerBytes += static_cast<size_t>(got);
      }
    }
  }

  // The whole message is due by a time its length decides.
  void extendDeadline(std::uint64_t key, Connection& connection) {
    // The old timer must go before its id is overwritten, or it would still fire at the header's
    // limit. The new one counts from the accept: 524288 bytes give 250 ms + 500 ms, so the message
    // is due 750 ms after it. A trailer gets no time of its own.
    loop_.removeSource(connection.deadline);
    const auto due = connection.accepted + messageTimeLimit(connection.decoded.payloadLength);
    // If the header was handled so late that the time has already passed, the timer is set to zero
    // rather than to a negative duration.
    connection.deadline = loop_.addTimer(std::max(due - RunLoop::Clock::now(), RunLoop::Duration{}),
                                         false, [this, key] { timeUp(key); });
  }

  void deliver(std::uint64_t key) {
    // Callers have just found this key, so the result is used without a check; an unknown key must
    // not be passed.
    auto found = connections_.find(key);
    // Moving the connection out frees its slot and leaves nothing in the map for the callback to
    // disturb, while the local object keeps the socket open until this function returns. Both
    // sources are removed before the callback, which could otherwise turn the loop and set them
    // off again.
    Connection connection = std::move(found->second);
    connections_.erase(found);
    loop_.removeSource(connection.readSource);
    loop_.removeSource(connection.deadline);

    // What followed the payload, unless it is exactly one proof, is ignored.
    const MessageTrailer trailer =
        decodeMessageTrailer(std::string_view(connection.trailer, connection.trailerBytes));
    // While the sender is still connected: the check needs its end.
    MessageSender sender{connection.peer.processId, connection.peer.userId,
                         linuxos::codeIdentityOfPeer(connection.socket.get(), connection.peer,
                                                     imageInMachine(root_)),
                         linuxos::memoryOfPeerIsOpenToItsUser(connection.peer),
                         trailer.wellFormed ? trailer.authorization : std::nullopt};

    // A message with an empty payload reaches the callback as no data, not as an empty string.
    std::optional<std::string> data;
    if (connection.decoded.payloadLength > 0) data = std::move(connection.payload);
    // The callback may destroy this port; it holds its own reference. The
    // sender waits until it returns, so that what the sender sent along
    // (an authorization it destroys once sent) still holds while the
    // callback checks it.
    std::shared_ptr<const Callback> callback = callback_;
    (*callback)(connection.decoded.messageId, data, sender);
  }

  // A sender that never ends its side has its message taken as it stands
  // once the message is whole; before that, it is dropped.
  void timeUp(std::uint64_t key) {
    auto found = connections_.find(key);
    if (found == connections_.end()) return;
    const Connection& connection = found->second;
    // A trailer cut short by the deadline doesn't hold the message back: with 20 of the 40 bytes
    // there, it is delivered without an authorization.
    if (connection.headerBytes == sizeof connection.header &&
        connection.payloadBytes == connection.decoded.payloadLength)
      return deliver(key);
    drop(key);
  }

  // Erasing the entry closes the socket, so both sources are removed first. An unknown key does
  // nothing.
  void drop(std::uint64_t key) {
    auto found = connections_.find(key);
    if (found == connections_.end()) return;
    loop_.removeSource(found->second.readSource);
    loop_.removeSource(found->second.deadline);
    connections_.erase(found);
  }

  // The root and the loop are borrowed and must outlive the port, whose destructor still uses the
  // loop.
  const MachineRoot& root_;
  RunLoop& loop_;
  std::shared_ptr<const Callback> callback_;
  // Keeps the folder open for as long as the port lives, so that the destructor removes the file
  // from the folder it was bound in without walking the path again.
  ParentHandle place_;
  UniqueFd listener_;
  linuxos::SocketFileIdentity file_;
  RunLoop::SourceId listenerSource_ = 0;
  std::map<std::uint64_t, Connection> connections_;
  std::uint64_t nextKey_ = 1;
};

// Whether a live port answers at the socket file: then the name is taken.
bool portAnswers(int socketFileFd) {
  // The probe doesn't block, so a full backlog answers at once. A live port sees it as a client
  // that ends before its header, and drops it.
  UniqueFd probe = linuxos::openLocalSocket(SOCK_STREAM, true);
  // Doubt counts as taken, since the caller deletes the file on a "no": only a refused connection
  // proves that nobody listens.
  if (!probe.valid()) return true;
  auto address = linuxos::addressOfSocketFile(socketFileFd);
  int result;
  do result = ::connect(probe.get(), address.get(), address.length);
  while (result != 0 && errno == EINTR);
  // EAGAIN: a live port with a full backlog.
  return result == 0 || errno != ECONNREFUSED;
}

Result<linuxos::SocketFileIdentity> bindPort(int listener, const ParentHandle& place,
                                             const std::string& macPath) {
  // Mode 0666 lets every user connect; the limits on connections and the check of the sender do
  // the sorting afterwards.
  auto bound = linuxos::bindInFolder(listener, place.directory.get(), place.name, 0666, macPath);
  if (bound || bound.error().systemCode() != EADDRINUSE) return bound;

  auto existing = linuxos::openSocketFile(place.directory.get(), place.name, macPath);
  // A file that can't be opened as a socket is also reported as a name in use, and is left in
  // place.
  if (!existing || portAnswers(existing->get())) {
    return Error(ErrorCode::AlreadyExists, "create message port", macPath,
                 format("The message port “%@” is already in use.", place.name), EADDRINUSE);
  }
  // A socket nobody listens on: left behind by a port that ended uncleanly.
  linuxos::removeSocketFile(place.directory.get(), place.name);
  // There is no second round: if the name has been taken again in the meantime, this error goes to
  // the caller.
  return linuxos::bindInFolder(listener, place.directory.get(), place.name, 0666, macPath);
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounded up, so that 0.2 ms left gives 1 and not 0, which writeFrame() takes for an expired
  // deadline. The cap of 1 << 30 ms, about twelve days, keeps the value within an int.
  auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<long long>(milliseconds, 1 << 30));
}

std::chrono::steady_clock::duration durationOf(std::chrono::duration<double> seconds) {
  // Written as a negation so that NaN, for which every comparison is false, also becomes zero.
  if (!(seconds.count() > 0)) return std::chrono::steady_clock::duration::zero();
  // The cap of a day keeps the conversion to the clock's integer ticks from overflowing; an
  // infinite timeout becomes 24 hours.
  seconds = std::min(seconds, std::chrono::duration<double>(24.0 * 3600));
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(seconds);
}

Status connectToPort(int socketFd, int socketFileFd, std::string_view name,
                     std::chrono::steady_clock::duration sendTimeout) {
  // A blocking connect() waits for room in the port's backlog, bounded by
  // the send timeout (0 would mean forever).
  auto microseconds = std::max<long long>(
      1, std::chrono::duration_cast<std::chrono::microseconds>(sendTimeout).count());
  // For example, 1.5 s is 1500000 microseconds and becomes 1 s and 500000 µs.
  timeval limit{static_cast<time_t>(microseconds / 1000000),
                static_cast<suseconds_t>(microseconds % 1000000)};
  ::setsockopt(socketFd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

  auto address = linuxos::addressOfSocketFile(socketFileFd);
  int result;
  do result = ::connect(socketFd, address.get(), address.length);
  while (result != 0 && errno == EINTR);
  if (result == 0) return Status::success();
  // Either a socket file was left behind with no listener or the file vanished after it was
  // opened; for the sender both mean that there is no such port.
  if (errno == ECONNREFUSED || errno == ENOENT) return portNotFound(name, errno);
  // This is how a blocking connect() reports that the send timeout ran out, so the caller gets
  // ETIMEDOUT instead of the raw code.
  if (errno == EAGAIN || errno == EINPROGRESS) {
    return Error(ErrorCode::Timeout, "send message", portPath(name),
                 format("The message port “%@” didn’t take the message in time.", name), ETIMEDOUT);
  }
  return systemError(errno, "send message", portPath(name));
}

Status writeFrame(int socketFd, std::string_view frame, std::string_view name,
                  std::chrono::steady_clock::time_point deadline) {
  size_t written = 0;
  while (written < frame.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it, SIGPIPE
    // would by default end the whole process.
    ssize_t sent = ::send(socketFd, frame.data() + written, frame.size() - written, MSG_NOSIGNAL);
    if (sent > 0) {
      written += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The deadline is looked at only when the socket takes no more, so a frame that fits its
      // buffer goes out even with a timeout of zero. A poll() that runs out leads to one more
      // send() before the timeout is reported.
      const int waitMs = millisecondsUntil(deadline);
      if (waitMs == 0) {
        return Error(ErrorCode::Timeout, "send message", portPath(name),
                     format("The message port “%@” didn’t take the message in time.", name),
                     ETIMEDOUT);
      }
      pollfd writable{socketFd, POLLOUT, 0};
      if (::poll(&writable, 1, waitMs) < 0 && errno != EINTR)
        return systemError(errno, "send message", portPath(name));
      continue;
    }
    return Error(ErrorCode::Io, "send message", portPath(name),
                 format("The message port “%@” closed the connection before taking the message.",
                        name),
                 errno);
  }
  return Status::success();
}

// The port closes the connection once it has looked at the message.
// The wait turns `loop`: the port's check of the sender takes a while.
void awaitClose(RunLoop& loop, int socketFd, RunLoop::TimePoint deadline) {
  bool closed = false;
  // The callback refers to locals of this function, so the source has to be removed before it
  // returns. Turning the loop also runs its other sources, so a port served by this same loop can
  // take the message meanwhile.
  const RunLoop::SourceId source = loop.addDescriptorSource(socketFd, [&] {
    char discarded[256];
    while (true) {
      const ssize_t got = ::recv(socketFd, discarded, sizeof discarded, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // An error ends the wait just as an orderly close does, since no more can be learned from
      // this connection.
      if (got <= 0) break;
    }
    closed = true;
  });
  while (!closed && RunLoop::Clock::now() < deadline) loop.runOnce(deadline);
  loop.removeSource(source);
}

class HostedMessagePorts final : public MessagePorts {
 public:
  HostedMessagePorts(const MachineRoot& root, FileSystem& files) : root_(root), files_(files) {}

  Result<std::unique_ptr<LocalMessagePort>> createLocal(std::string_view name,
                                                        LocalMessagePort::Callback callback,
                                                        RunLoop& loop) override;
  Status send(std::string_view portName, std::int32_t messageId, std::string_view data,
              SendTimeouts timeouts, RunLoop& loop,
              const std::optional<AuthorizationExternalForm>& authorization) override;

 private:
  // Both are borrowed and must outlive this object; the root must also outlive each port made
  // here, which keeps its own reference.
  const MachineRoot& root_;
  FileSystem& files_;
};

Result<std::unique_ptr<LocalMessagePort>> HostedMessagePorts::createLocal(
    std::string_view name, LocalMessagePort::Callback callback, RunLoop& loop) {
  if (auto valid = checkPortName(name, "create message port"); !valid) return valid.error();
  const std::string macPath = portPath(name);
  // The folder has to exist before openParent() below can open it; on a fresh machine root the
  // first port creates it.
  if (!files_.isDirectory(conventions::kMessagePortsFolder)) {
    if (auto created = files_.createDirectories(conventions::kMessagePortsFolder, 0755); !created)
      return created.error();
  }
  auto place = root_.openParent(macPath, "create message port");
  if (!place) return place.error();

  UniqueFd listener = linuxos::openLocalSocket(SOCK_STREAM, true);
  if (!listener.valid()) return systemError(errno, "create message port", macPath);
  auto file = bindPort(listener.get(), *place, macPath);
  if (!file) return file.error();
  if (::listen(listener.get(), SOMAXCONN) != 0) {
    // Saved first, because removing the file may overwrite errno. Until the port object exists,
    // nothing else would remove the file just bound.
    int error = errno;
    linuxos::removeSocketFile(place->directory.get(), place->name, &*file);
    return systemError(error, "create message port", macPath);
  }
  // From here on the port owns the socket file and removes it in its destructor.
  return std::unique_ptr<LocalMessagePort>(new HostedMessagePort(
      root_, loop, std::move(callback), std::move(place).value(), std::move(listener), *file));
}

Status HostedMessagePorts::send(std::string_view portName, std::int32_t messageId,
                                std::string_view data, SendTimeouts timeouts, RunLoop& loop,
                                const std::optional<AuthorizationExternalForm>& authorization) {
  if (auto valid = checkPortName(portName, "send message"); !valid) return valid.error();
  // Checked before anything is opened; it also makes the narrowing of the size to 32 bits in the
  // header lossless.
  if (data.size() > kMaximumMessagePayload) {
    return Error(ErrorCode::InvalidArgument, "send message", portPath(portName),
                 format("The message for “%@” is too large.", portName), EMSGSIZE);
  }
  const std::string macPath = portPath(portName);
  auto place = root_.openParent(macPath, "send message");
  if (!place) return portNotFound(portName, place.error().systemCode());
  auto socketFile = linuxos::openSocketFile(place->directory.get(), place->name, macPath);
  if (!socketFile) return portNotFound(portName, socketFile.error().systemCode());

  // Close-on-exec is what lets the port tell us from a program we might exec.
  UniqueFd connection = linuxos::openLocalSocket(SOCK_STREAM, false);
  if (!connection.valid()) return systemError(errno, "send message", macPath);
  const auto sendTimeout = durationOf(timeouts.send);
  // One deadline spans connecting and writing: the time spent waiting in connect() is no longer
  // there for writeFrame(), which needs the socket non-blocking to keep to it.
  const auto sendDeadline = std::chrono::steady_clock::now() + sendTimeout;
  if (auto connected = connectToPort(connection.get(), socketFile->get(), portName, sendTimeout);
      !connected)
    return connected;
  ::fcntl(connection.get(), F_SETFL, ::fcntl(connection.get(), F_GETFL) | O_NONBLOCK);

  // Message 5 with data "hi" becomes 00 00 00 05 00 00 00 02 68 69, ten bytes, or fifty with a
  // proof appended. The length counts the data alone, never the proof.
  std::string frame = encodeMessageHeader({messageId, static_cast<std::uint32_t>(data.size())});
  frame.append(data);
  if (authorization) frame += encodeAuthorizationTrailer(*authorization);
  if (auto written = writeFrame(connection.get(), frame, portName, sendDeadline); !written)
    return written;
  // The message ends here; the connection stays, so that the port can see
  // who holds its other end.
  if (::shutdown(connection.get(), SHUT_WR) != 0) return systemError(errno, "send message", macPath);
  // Running out of this time is not an error: success means that the whole frame was written, not
  // that the port has handled it.
  awaitClose(loop, connection.get(), RunLoop::Clock::now() + durationOf(timeouts.receive));
  return Status::success();
}

}  // namespace

std::optional<std::size_t> connectionToEvict(std::span<const HeldConnection> held,
                                             std::uint32_t userId) {
  // The newcomer is counted before it is let in, so a user who already holds 4 stands at 5, goes
  // over the limit and gives up one of their own.
  std::map<std::uint32_t, std::size_t> counts{{userId, 1}};
  for (const HeldConnection& connection : held) ++counts[connection.userId];
  if (counts[userId] <= kMaximumConnectionsPerUser && held.size() < kMaximumPortConnections)
    return std::nullopt;

  std::size_t most = 0;
  for (const auto& [user, count] : counts) most = std::max(most, count);
  std::optional<std::size_t> idlest;
  for (std::size_t i = 0; i < held.size(); ++i) {
    // With four users at 4 each and a fifth user arriving, the highest count is 4, so all sixteen
    // connections are candidates. With one user at 5, only that user's are.
    if (counts[held[i].userId] != most) continue;
    // The strict comparison leaves a tie with the lower index, which for a port is the connection
    // accepted earlier.
    if (!idlest || held[i].lastProgress < held[*idlest].lastProgress) idlest = i;
  }
  return idlest;
}

// The caller keeps ownership of both arguments and must keep them alive as long as the result.
std::unique_ptr<MessagePorts> makeHostedMessagePorts(const MachineRoot& root, FileSystem& files) {
  return std::make_unique<HostedMessagePorts>(root, files);
}

}  // namespace platform::hosted
