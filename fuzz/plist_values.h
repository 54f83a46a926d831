// Comparing and measuring property-list values in the harnesses.
#pragma once

#include "platform/plist.h"

namespace quilfuzz {

// Containers on the deepest path: a scalar is 0, an empty array 1.
int nestingDepth(const platform::plist::Value& value);

// Whether serialize() can write the value: no NUL in a string or key, and
// every date within libplist's 32-bit seconds.
bool isWritable(const platform::plist::Value& value);

// Equal, except that a NaN (a real's or a date's) equals a NaN, and with
// `wholeSecondDates` dates are compared to the second, as XML writes them.
bool equivalent(const platform::plist::Value& a, const platform::plist::Value& b,
                bool wholeSecondDates = false);

}  // namespace quilfuzz
