/*
 * Computes SHA-256 over input given in pieces, and builds HMAC-SHA256 and a comparison on top of
 * it. update() feeds whole 64-byte blocks to compressBlock() and keeps the remainder in
 * `pending_`; finish() sends the padding through update() as well, which empties that buffer, and
 * then writes out the state. An object therefore serves for one message: any number of updates,
 * then one finish.
 */
#include "platform/hosted/sha256.h"

#include <algorithm>
#include <cstring>

namespace platform::hosted {
namespace {

// One constant for each round, picked by the round number; a changed value or order would change
// the digests.
constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> kInitialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// `n` must lie between 1 and 31, since a shift by 32 bits is undefined. The calls here use 2 to
// 25.
constexpr std::uint32_t rotateRight(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

// Bytes 61 62 63 80 (hex) give 0x61626380 on any machine. Each byte is widened first so that the
// shift by 24 is unsigned.
std::uint32_t loadBigEndian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

// Reads exactly 64 bytes from `block`. The additions are meant to wrap at 32 bits, which unsigned
// arithmetic guarantees.
void Sha256::compressBlock(const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w;
  for (int i = 0; i < 16; ++i) w[i] = loadBigEndian(block + 4 * i);
  // Stretches the 16 input words to 64, each from words already computed; the furthest back is 16
  // places, hence the start at 16.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 =
        rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 =
        rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }

  // These are copies: the old state must survive the rounds, because it is added to their result
  // at the end.
  auto [a, b, c, d, e, f, g, h] = state_;
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
    const std::uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // Shifted from the last variable to the first so that each takes its neighbour's old value;
    // `e` and `a` then receive the new sums.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::array<std::uint32_t, 8> added = {a, b, c, d, e, f, g, h};
  for (int i = 0; i < 8; ++i) state_[i] += added[i];
}

void Sha256::update(std::string_view bytes) {
  auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t size = bytes.size();
  totalBytes_ += size;

  if (pendingSize_ > 0) {
    // Tops up a started block first. With 60 bytes pending and 10 given, 4 complete the block and
    // the other 6 become the new remainder.
    const std::size_t taken = std::min(size, kBlockSize - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, data, taken);
    pendingSize_ += taken;
    data += taken;
    size -= taken;
    if (pendingSize_ < kBlockSize) return;
    compressBlock(pending_.data());
    pendingSize_ = 0;
  }
  for (; size >= kBlockSize; data += kBlockSize, size -= kBlockSize) compressBlock(data);
  if (size > 0) std::memcpy(pending_.data(), data, size);
  pendingSize_ = size;
}

Sha256Digest Sha256::finish() {
  // Taken before the padding goes through update(), which adds to `totalBytes_`.
  const std::uint64_t totalBits = totalBytes_ * 8;
  // Padding: one 1-bit, zeros up to 56 bytes into a block, the bit length.
  std::array<std::uint8_t, kBlockSize + 8> padding{};
  padding[0] = 0x80;
  // This count includes the 0x80 byte. With 3 bytes pending it is 53, and 3 + 53 + 8 fills one
  // block. With 56 pending the length no longer fits, so it is 64, and 56 + 64 + 8 fills two; that
  // is the longest padding, 72 bytes, the size of the array.
  const std::size_t zeros =
      (pendingSize_ < 56 ? 56 - pendingSize_ : kBlockSize + 56 - pendingSize_);
  for (int i = 0; i < 8; ++i) padding[zeros + i] = std::uint8_t(totalBits >> (56 - 8 * i));
  update({reinterpret_cast<const char*>(padding.data()), zeros + 8});

  Sha256Digest digest;
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = std::uint8_t(state_[i] >> 24);
    digest[4 * i + 1] = std::uint8_t(state_[i] >> 16);
    digest[4 * i + 2] = std::uint8_t(state_[i] >> 8);
    digest[4 * i + 3] = std::uint8_t(state_[i]);
  }
  return digest;
}

Sha256Digest sha256(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message) {
  std::array<std::uint8_t, Sha256::kBlockSize> block{};
  // A key of more than 64 bytes is replaced by its 32-byte digest; a shorter one is filled up with
  // the zeros already in `block`.
  if (key.size() > Sha256::kBlockSize) {
    const Sha256Digest hashedKey = sha256(key);
    std::memcpy(block.data(), hashedKey.data(), hashedKey.size());
  } else {
    std::memcpy(block.data(), key.data(), key.size());
  }

  std::array<std::uint8_t, Sha256::kBlockSize> innerPad, outerPad;
  for (std::size_t i = 0; i < block.size(); ++i) {
    innerPad[i] = block[i] ^ 0x36;
    outerPad[i] = block[i] ^ 0x5c;
  }
  const auto asBytes = [](const auto& array) {
    return std::string_view(reinterpret_cast<const char*>(array.data()), array.size());
  };

  // The inner hash covers the message, the outer one only the inner digest, each behind its own
  // variant of the key.
  Sha256 inner;
  inner.update(asBytes(innerPad));
  inner.update(message);
  const Sha256Digest innerDigest = inner.finish();

  Sha256 outer;
  outer.update(asBytes(outerPad));
  outer.update(bytesOf(innerDigest));
  return outer.finish();
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // A differing bit, once set, stays set, so the result is known only after the last byte. Unequal
  // lengths return at once.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

}  // namespace platform::hosted
