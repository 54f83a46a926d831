#include "platform/posix/random_name.h"

#include <sys/random.h>

#include <algorithm>
#include <string_view>

namespace platform::hosted {

void fillRandomly(char* text, std::size_t length) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char noise[64];
  std::size_t filled = 0;
  while (filled < length) {
    const ssize_t count = getrandom(noise, std::min(sizeof noise, length - filled), 0);
    if (count <= 0) continue;  // interrupted
    for (ssize_t k = 0; k < count; ++k) text[filled++] = kAlphabet[noise[k] % kAlphabet.size()];
  }
}

}  // namespace platform::hosted
