// UTF-8 validation, as a decoder of untrusted bytes needs it.
#pragma once

#include <string_view>

namespace platform {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view bytes);

}  // namespace platform
