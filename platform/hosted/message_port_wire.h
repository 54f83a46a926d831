// Message ports on the wire: where a port lives, how a message is framed,
// and what a port puts up with from its clients.
//
// One message per connection: a 4-byte message id and a 4-byte payload
// length, both big-endian, then the payload.
//
// Anybody may connect, so a port must not let one user's connections keep
// another user's message out: each user holds a few slots at most, nobody
// holds one for long without sending, and when the slots run out the user
// who holds the most gives up its idlest one to the newcomer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::hosted {

inline constexpr std::size_t kMessageHeaderSize = 8;
inline constexpr std::uint32_t kMaximumMessagePayload = 1024 * 1024;

// Connections a port serves at once, and of those, connections of one user.
// A sender needs one: four leave a user room for a retry or a second tool,
// and sixteen give four users their full share.
inline constexpr std::size_t kMaximumPortConnections = 16;
inline constexpr std::size_t kMaximumConnectionsPerUser = 4;
// A sender writes its whole frame right after it connects, so its header
// is there at once; a quarter of a second leaves room for a loaded machine,
// and a silent client gives its slot back long before a three-second
// request window ends.
inline constexpr std::chrono::milliseconds kHeaderTimeout{250};
// The payload may follow no slower than this: the largest message then
// takes at most 1.25 s, a request of a few hundred bytes under a
// millisecond more than its header.
inline constexpr std::uint32_t kMinimumPayloadBytesPerSecond = 1024 * 1024;

// The time from the port's accepting a connection within which the client
// must have sent a whole message of `payloadLength` bytes, or be dropped.
inline std::chrono::steady_clock::duration messageTimeLimit(std::uint32_t payloadLength) {
  const auto payloadTime = std::chrono::microseconds(std::int64_t{payloadLength} * 1'000'000 /
                                                     kMinimumPayloadBytesPerSecond);
  return kHeaderTimeout + payloadTime;
}

// A connection a port holds, as far as choosing one to drop goes.
struct HeldConnection {
  std::uint32_t userId;
  // When the port accepted it or last read a byte from it.
  std::chrono::steady_clock::time_point lastProgress;
};

// The index in `held` of the connection that makes way for a new one of
// `userId`; none when there is room. The victim is the idlest connection of
// the users who hold the most, the newcomer counted for its user, so that a
// user with fewer connections never loses one to a user with more.
std::optional<std::size_t> connectionToEvict(std::span<const HeldConnection> held,
                                             std::uint32_t userId);

struct MessageHeader {
  std::int32_t messageId;
  std::uint32_t payloadLength;
};

inline std::string encodeMessageHeader(MessageHeader header) {
  const auto id = static_cast<std::uint32_t>(header.messageId);
  const std::uint32_t length = header.payloadLength;
  return {static_cast<char>(id >> 24),     static_cast<char>(id >> 16),
          static_cast<char>(id >> 8),      static_cast<char>(id),
          static_cast<char>(length >> 24), static_cast<char>(length >> 16),
          static_cast<char>(length >> 8),  static_cast<char>(length)};
}

// None for a payload longer than kMaximumMessagePayload, so that a port
// refuses it before allocating anything for it.
inline std::optional<MessageHeader> decodeMessageHeader(
    const unsigned char (&bytes)[kMessageHeaderSize]) {
  const auto word = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
  };
  if (word(4) > kMaximumMessagePayload) return std::nullopt;
  return MessageHeader{static_cast<std::int32_t>(word(0)), word(4)};
}

}  // namespace platform::hosted
