// What the builder does on host paths, outside the files service of the
// machine it builds: making the root folder itself, reading the host files
// it installs from (resources, keys, programs) and laying links, which the
// files service does not make.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace simulator::host {

// Creates the folder and its missing parents and opens it to everyone to
// read (0755), whether it was there or not.
platform::Status makeRootFolder(const std::string& hostPath);
platform::Result<std::string> readFile(const std::string& hostPath);
platform::Status makeHardLink(const std::string& existing, const std::string& hostPath);
// `target` is stored as given.
platform::Status makeSymbolicLink(const std::string& hostPath, std::string_view target);

}  // namespace simulator::host
