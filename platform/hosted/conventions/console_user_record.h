// The dynamic store's console user key file (see paths.h): a dictionary of
// "Name" (a string) and "UID", "GID" (integers).
#pragma once

#include <optional>

#include "platform/console_user.h"
#include "platform/plist.h"

namespace platform::hosted::conventions {

// None unless the record has a non-empty name and both ids in range: a
// malformed record counts as nobody at the console.
std::optional<ConsoleUser> consoleUserFromRecord(const plist::Value& record);
plist::Value consoleUserRecord(const ConsoleUser& user);

}  // namespace platform::hosted::conventions
