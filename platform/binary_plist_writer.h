// The binary form of property lists, written here rather than by libplist
// 2.2: its writer merges two equal data objects only when their nodes'
// addresses happen to hash alike, so one value gave other bytes from one
// write to the next. Here every equal scalar is written once, as macOS
// writes them, and otherwise the objects lie as libplist lays them out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/plist.h"

namespace platform::plist {

// A date as both writers keep it: whole seconds since the reference date and
// the microseconds after them, rounded to the nearest.
struct WrittenDate {
  std::int32_t seconds;
  std::int32_t microseconds;
};
// `date` within the 32-bit seconds that serialize() accepts.
WrittenDate writtenDateOf(const Date& date);

// "bplist00" with `value` as its top object; `value` is one that
// serialize() accepts (no NUL in a string or key, dates in range, nesting
// within the bound).
std::string binaryPlistOf(const Value& value);

}  // namespace platform::plist
