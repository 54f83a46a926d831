// The version of an Office application copy, as its "CFBundleVersion" gives
// it, and the rule that tells a 64-bit Office from an older one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/plist.h"

// The dot-separated fields of "CFBundleVersion", each read by its leading
// digits (none reads 0); no fields without the value.
std::vector<std::int64_t> OfficeVersionFields(const platform::plist::Dictionary& info);

// Major version 16 and later, and 15.25 and later except the one 32-bit
// build 15.25.16081800.
bool Is64BitOfficeVersion(const std::vector<std::int64_t>& fields);
