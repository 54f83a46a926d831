// Property-list values in the old-style text that `defaults read` prints.
#pragma once

#include <string>

#include "platform/plist.h"

namespace simulator::tools {

// A whole domain or a container: "{\n    key = value;\n}", "(\n    a,\n    b\n)".
// Booleans print as 1 and 0, dates as "2001-01-01 00:00:00 +0000".
std::string describe(const platform::plist::Value& value);
// A single value as `defaults read DOMAIN KEY` prints it: text unquoted.
std::string describeTopLevel(const platform::plist::Value& value);

}  // namespace simulator::tools
