// UTF-8 validation, as a decoder of untrusted bytes needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct DecodedCodePoint {
  std::uint32_t value;
  std::size_t length;  // bytes it took
};

// The code point that `bytes` begins with; none when they do not begin with
// well-formed UTF-8 (or are empty).
std::optional<DecodedCodePoint> decodeUtf8(std::string_view bytes);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view bytes);

}  // namespace platform
