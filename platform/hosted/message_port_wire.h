// Message ports on the wire: where a port lives, how a message is framed,
// and what a port puts up with from its clients.
//
// One message per connection: a 4-byte message id and a 4-byte payload
// length, both big-endian, then the payload. After the payload the sender
// may add a proof of authorization (a 4-byte tag "auth", a 4-byte length of
// 32, both big-endian, and the authorization's external form); then it
// shuts its side of the connection down, which ends the message. A reader
// of the frame alone reads the same message and never sees the proof; a
// reader of the proof takes anything else after the payload for none, and
// a message whose sender does not end its side for one without a proof
// once its time is up.
//
// Anybody may connect, so a port must not let one user's connections keep
// another user's message out: each user holds a few slots at most, nobody
// holds one for long without sending, and when the slots run out the user
// who holds the most gives up its idlest one to the newcomer.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/authorization.h"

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

inline constexpr std::uint32_t kAuthorizationTrailerTag = 0x61757468;  // "auth"
inline constexpr std::size_t kAuthorizationTrailerSize = 8 + kAuthorizationExternalFormLength;

inline std::string encodeAuthorizationTrailer(const AuthorizationExternalForm& externalForm) {
  std::string trailer = encodeMessageHeader(
      {static_cast<std::int32_t>(kAuthorizationTrailerTag),
       static_cast<std::uint32_t>(kAuthorizationExternalFormLength)});
  trailer.append(reinterpret_cast<const char*>(externalForm.data()), externalForm.size());
  return trailer;
}

// What followed a payload: nothing, or exactly one proof of authorization.
struct MessageTrailer {
  bool wellFormed;
  std::optional<AuthorizationExternalForm> authorization;
};

inline MessageTrailer decodeMessageTrailer(std::string_view bytes) {
  if (bytes.empty()) return {true, std::nullopt};
  if (bytes.size() != kAuthorizationTrailerSize) return {false, std::nullopt};
  unsigned char header[kMessageHeaderSize];
  std::copy(bytes.begin(), bytes.begin() + kMessageHeaderSize, header);
  const auto decoded = decodeMessageHeader(header);
  if (!decoded || static_cast<std::uint32_t>(decoded->messageId) != kAuthorizationTrailerTag ||
      decoded->payloadLength != kAuthorizationExternalFormLength)
    return {false, std::nullopt};
  AuthorizationExternalForm form;
  std::copy(bytes.begin() + kMessageHeaderSize, bytes.end(), form.begin());
  return {true, form};
}

}  // namespace platform::hosted
