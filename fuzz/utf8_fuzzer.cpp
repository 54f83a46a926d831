// UTF-8 validation, which every decoder of outside text relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/utf8.h"

namespace {

// The well-formed byte sequences of the Unicode Standard (table 3-7), as
// ranges of each byte after the lead.
bool isWellFormedByTable(std::string_view bytes) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto in = [](unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = byteAt(i);
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    std::size_t length;
    if (lead <= 0x7F) {
      ++i;
      continue;
    } else if (in(lead, 0xC2, 0xDF)) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3, secondLow = 0xA0;
    } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
      length = 3;
    } else if (lead == 0xED) {
      length = 3, secondHigh = 0x9F;
    } else if (lead == 0xF0) {
      length = 4, secondLow = 0x90;
    } else if (in(lead, 0xF1, 0xF3)) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4, secondHigh = 0x8F;
    } else {
      return false;
    }
    if (i + length > bytes.size() || !in(byteAt(i + 1), secondLow, secondHigh)) return false;
    for (std::size_t k = 2; k < length; ++k)
      if (!in(byteAt(i + k), 0x80, 0xBF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool valid = platform::isValidUtf8(bytes);
  QUIL_FUZZ_CHECK(valid == isWellFormedByTable(bytes));
  // Joining two valid texts gives a valid one; a valid text cut before a
  // continuation byte is not.
  const std::string_view front = bytes.substr(0, size / 2);
  const std::string_view back = bytes.substr(size / 2);
  if (platform::isValidUtf8(front) && platform::isValidUtf8(back)) QUIL_FUZZ_CHECK(valid);
  if (valid && !back.empty() && (static_cast<unsigned char>(back.front()) & 0xC0) == 0x80)
    QUIL_FUZZ_CHECK(!platform::isValidUtf8(front) && !platform::isValidUtf8(back));
  return 0;
}
