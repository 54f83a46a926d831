// Message ports on the wire: where a port lives, how a message is framed,
// and what a port puts up with from its clients.
//
// One message per connection: a 4-byte message id and a 4-byte payload
// length, both big-endian, then the payload.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::hosted {

inline constexpr std::size_t kMessageHeaderSize = 8;
inline constexpr std::uint32_t kMaximumMessagePayload = 1024 * 1024;
// Connections a port serves at once; more are closed as they arrive.
inline constexpr std::size_t kMaximumPortConnections = 16;
// A client that has not sent a whole message by then is dropped.
inline constexpr std::chrono::seconds kPortClientTimeout{3};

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

inline MessageHeader decodeMessageHeader(const unsigned char (&bytes)[kMessageHeaderSize]) {
  const auto word = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
  };
  return {static_cast<std::int32_t>(word(0)), word(4)};
}

}  // namespace platform::hosted
