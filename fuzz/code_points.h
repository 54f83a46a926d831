// The code points of text the harness has already found to be valid UTF-8,
// for writing it back in another encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quilfuzz {

template <typename Each>
void forEachCodePoint(std::string_view utf8, Each each) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) code = code << 6 | (utf8[i + k] & 0x3F);
    i += length;
    each(code);
  }
}

}  // namespace quilfuzz
