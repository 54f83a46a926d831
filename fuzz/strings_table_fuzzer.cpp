// ".strings" tables, as a bundle that a user could have changed carries
// them: text in UTF-8 or UTF-16, or a property list.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/code_points.h"
#include "fuzz/fuzz_check.h"
#include "platform/strings_table.h"
#include "platform/utf8.h"

namespace {

using Table = std::map<std::string, std::string>;

// The table as text that the parser must read back as the same table.
std::string tableText(const Table& table) {
  const auto quoted = [](std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + '"';
  };
  std::string text = "/* written back */\n";
  for (const auto& [key, value] : table) text += quoted(key) + " = " + quoted(value) + ";\n";
  return text;
}

// Valid UTF-8 as UTF-16 of the given byte order, after its byte-order mark.
std::string utf16(std::string_view utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  const auto unit = [&](std::uint32_t u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  quilfuzz::forEachCodePoint(utf8, [&](std::uint32_t code) {
    if (code < 0x10000) {
      unit(code);
    } else {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  });
  return out;
}

bool sameOutcome(const platform::Result<Table>& a, const platform::Result<Table>& b) {
  return a.ok() == b.ok() && (!a.ok() || *a == *b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto table = platform::parseStringsTable(bytes);

  if (table) {
    for (const auto& [key, value] : *table) {
      QUIL_FUZZ_CHECK(platform::isValidUtf8(key));
      QUIL_FUZZ_CHECK(platform::isValidUtf8(value));
    }
    const auto reread = platform::parseStringsTable(tableText(*table));
    QUIL_FUZZ_CHECK(reread.ok() && *reread == *table);
  } else {
    QUIL_FUZZ_CHECK(table.error().code() == platform::ErrorCode::InvalidFormat ||
                    table.error().code() == platform::ErrorCode::TooDeep);
  }

  // The same text in either UTF-16 reads the same, or fails the same.
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.starts_with("bplist") || text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
      !platform::isValidUtf8(text))
    return 0;
  QUIL_FUZZ_CHECK(sameOutcome(platform::parseStringsTable(utf16(text, false)), table));
  QUIL_FUZZ_CHECK(sameOutcome(platform::parseStringsTable(utf16(text, true)), table));
  return 0;
}
