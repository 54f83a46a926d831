// What a message port reads from a client: the frame header, what may
// follow the payload, and the connections that clients hold, as they come
// and go.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/hosted/message_port_wire.h"

namespace {

using namespace platform::hosted;

void checkHeader(const unsigned char (&bytes)[kMessageHeaderSize]) {
  const std::uint32_t length = std::uint32_t{bytes[4]} << 24 | std::uint32_t{bytes[5]} << 16 |
                               std::uint32_t{bytes[6]} << 8 | bytes[7];
  const auto header = decodeMessageHeader(bytes);
  QUIL_FUZZ_CHECK(header.has_value() == (length <= kMaximumMessagePayload));
  if (!header) return;
  QUIL_FUZZ_CHECK(header->payloadLength <= kMaximumMessagePayload);
  QUIL_FUZZ_CHECK(encodeMessageHeader(*header) ==
                  std::string_view(reinterpret_cast<const char*>(bytes), kMessageHeaderSize));
  // The largest message is due 1.25 s after its connection.
  const auto limit = messageTimeLimit(header->payloadLength);
  QUIL_FUZZ_CHECK(limit >= kHeaderTimeout && limit <= kHeaderTimeout + std::chrono::seconds(1));
}

// Anything after a payload is a proof only when it is exactly one, which
// then reads back as sent.
void checkTrailer(std::string_view bytes) {
  const MessageTrailer trailer = decodeMessageTrailer(bytes);
  const bool oneProof = bytes.size() == kAuthorizationTrailerSize &&
                        bytes.substr(0, 8) == encodeMessageHeader(
                                                  {static_cast<std::int32_t>(kAuthorizationTrailerTag),
                                                   static_cast<std::uint32_t>(
                                                       platform::kAuthorizationExternalFormLength)});
  QUIL_FUZZ_CHECK(trailer.wellFormed == (bytes.empty() || oneProof));
  QUIL_FUZZ_CHECK(trailer.authorization.has_value() == oneProof);
  if (trailer.authorization)
    QUIL_FUZZ_CHECK(encodeAuthorizationTrailer(*trailer.authorization) == bytes);
}

// Each byte is an event: a client of one of a few users connects, or a held
// connection makes progress. The port keeps its bounds after every event,
// and a victim always belongs to a user who holds the most.
void checkConnections(std::string_view events) {
  std::vector<HeldConnection> held;
  std::chrono::steady_clock::time_point now{};
  for (const char event : events) {
    now += std::chrono::milliseconds(1);
    const auto byte = static_cast<unsigned char>(event);
    if ((byte & 0x80) && !held.empty()) {
      held[(byte & 0x7F) % held.size()].lastProgress = now;
      continue;
    }
    const std::uint32_t user = byte % 7;
    std::map<std::uint32_t, std::size_t> counts{{user, 1}};
    for (const HeldConnection& connection : held) ++counts[connection.userId];
    const bool room =
        counts[user] <= kMaximumConnectionsPerUser && held.size() < kMaximumPortConnections;

    const auto victim = connectionToEvict(held, user);
    QUIL_FUZZ_CHECK(victim.has_value() == !room);
    if (victim) {
      QUIL_FUZZ_CHECK(*victim < held.size());
      const HeldConnection& chosen = held[*victim];
      for (const auto& [other, count] : counts) QUIL_FUZZ_CHECK(count <= counts[chosen.userId]);
      for (const HeldConnection& connection : held) {
        if (counts[connection.userId] == counts[chosen.userId])
          QUIL_FUZZ_CHECK(chosen.lastProgress <= connection.lastProgress);
      }
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(*victim));
    }
    QUIL_FUZZ_CHECK(held.size() < kMaximumPortConnections);
    held.push_back({user, now});
    QUIL_FUZZ_CHECK(static_cast<std::size_t>(std::count_if(held.begin(), held.end(),
                                                           [&](const HeldConnection& connection) {
                                                             return connection.userId == user;
                                                           })) <= kMaximumConnectionsPerUser);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kMessageHeaderSize) return 0;
  unsigned char header[kMessageHeaderSize];
  std::copy(data, data + kMessageHeaderSize, header);
  checkHeader(header);
  checkTrailer(std::string_view(reinterpret_cast<const char*>(data) + kMessageHeaderSize,
                                size - kMessageHeaderSize));
  checkConnections(std::string_view(reinterpret_cast<const char*>(data) + kMessageHeaderSize,
                                    size - kMessageHeaderSize));
  return 0;
}
