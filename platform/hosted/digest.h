// SHA-256 for the simulated Mac's code signing, from libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform::hosted {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental hashing, for files read in pieces. Hashing fails only when
// libcrypto cannot get memory; the program then ends with a message rather
// than go on with a digest that means nothing.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given; the object must not be used afterwards.
  Sha256Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

Sha256Digest sha256(std::string_view bytes);

// Compares without an early exit, so the time taken does not tell how many
// leading bytes of a forged value were right.
bool constantTimeEqual(std::string_view a, std::string_view b);

inline std::string_view bytesOf(const Sha256Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

}  // namespace platform::hosted
