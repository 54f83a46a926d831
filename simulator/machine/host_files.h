// Host-side file operations for laying out a machine root from outside.
// The builder works on a fresh tree of its own making, so plain host paths
// are enough; new files still appear atomically with their final owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace simulator::host {

struct Owner {
  std::uint32_t uid;
  std::uint32_t gid;
};

// Owners are only given when this process runs as root; otherwise every item
// stays with the running user.

// Creates the folder and its missing parents (0755), then gives the folder
// itself `mode` and `owner`, whether it was there or not.
platform::Status makeFolder(const std::string& hostPath, std::uint32_t mode,
                            std::optional<Owner> owner = {});
// Creates what is missing of the path (0755); folders already there stay as
// they are.
platform::Status makeMissingFolders(const std::string& hostPath);
// Writes a fresh file beside `hostPath` and renames it into place.
platform::Status writeFile(const std::string& hostPath, std::string_view bytes, std::uint32_t mode,
                           std::optional<Owner> owner = {});
platform::Result<std::string> readFile(const std::string& hostPath);
platform::Status copyFile(const std::string& from, const std::string& to, std::uint32_t mode);
platform::Status makeHardLink(const std::string& existing, const std::string& hostPath);
platform::Status makeSymbolicLink(const std::string& hostPath, const std::string& target);
// Removes whatever is at the path, a whole tree included; links are not entered.
platform::Status removeItem(const std::string& hostPath);

}  // namespace simulator::host
