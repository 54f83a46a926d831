// The launch services database (paths.h): an array of the registered
// bundles' paths, in the order they were registered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/plist.h"
#include "platform/result.h"

namespace platform::hosted::conventions {

// None unless `database` is an array of strings.
std::optional<std::vector<std::string>> registrationsFromValue(const plist::Value& database);
plist::Value registrationsValue(const std::vector<std::string>& bundlePaths);

// No database file: nothing is registered. A database that cannot be read
// or is malformed is an error.
Result<std::vector<std::string>> readRegistrations(FileSystem& files);
// Replaces the database; its folder is made when missing.
Status writeRegistrations(FileSystem& files, const std::vector<std::string>& bundlePaths);

}  // namespace platform::hosted::conventions
