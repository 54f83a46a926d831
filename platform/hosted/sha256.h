// SHA-256 and HMAC-SHA256, for the code-signature stand-in: the helper links
// no crypto library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::hosted {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental hashing, for files read in pieces.
class Sha256 {
 public:
  static constexpr std::size_t kBlockSize = 64;

  Sha256();
  void update(std::string_view bytes);
  // The digest of everything given; the object must not be used afterwards.
  Sha256Digest finish();

 private:
  void compressBlock(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, kBlockSize> pending_;
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
};

Sha256Digest sha256(std::string_view bytes);
Sha256Digest hmacSha256(std::string_view key, std::string_view message);

// Compares without an early exit, so the time taken does not tell how many
// leading bytes of a forged value were right.
bool constantTimeEqual(std::string_view a, std::string_view b);

inline std::string_view bytesOf(const Sha256Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

}  // namespace platform::hosted
