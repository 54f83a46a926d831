// The stand-ins for macOS command-line tools. Each takes the arguments after
// its name and answers the exit status. Every path is a macOS path, resolved
// in the machine root through the platform layer.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/services.h"

namespace simulator::tools {

using Arguments = std::vector<std::string>;

int pkgutil(const platform::Services& services, const Arguments& arguments);
int defaults(const platform::Services& services, const Arguments& arguments);
int sudo(const platform::Services& services, const Arguments& arguments);
int su(const platform::Services& services, const Arguments& arguments);
int lsregister(const platform::Services& services, const Arguments& arguments);
int open(const platform::Services& services, const Arguments& arguments);
// These two act on the machine's processes and items beyond the services,
// on a simulated Mac only.
int killall(const platform::Platform& machine, const Arguments& arguments);
int chown(const platform::Platform& machine, const Arguments& arguments);

}  // namespace simulator::tools
