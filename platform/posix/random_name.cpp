#include "platform/posix/random_name.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace platform::posix {

void fillRandomly(char* text, std::size_t length) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char noise[64];
  std::size_t filled = 0;
  while (filled < length) {
    const std::size_t count = std::min(sizeof noise, length - filled);
    // Fails only for a bad buffer or more than 256 bytes at once.
    if (getentropy(noise, count) != 0) continue;
    for (std::size_t k = 0; k < count; ++k) text[filled++] = kAlphabet[noise[k] % kAlphabet.size()];
  }
}

}  // namespace platform::posix
