// Old-style ".strings" tables: "key" = "value"; with comments and escapes.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

// A bundle's string table is small; a larger file is not read.
inline constexpr std::uint64_t kMaximumStringsTableSize = 4 * 1024 * 1024;

// Accepts UTF-8 or UTF-16 (with a byte-order mark) text, and also a table
// stored as an XML or binary property list.
Result<std::map<std::string, std::string>> parseStringsTable(std::string_view bytes);

}  // namespace platform
