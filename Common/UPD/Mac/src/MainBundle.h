// This process's own application bundle (NSBundle mainBundle): the bundle its
// program lies in, as the running applications see it.
#pragma once

#include <optional>
#include <string>

#include "platform/services.h"

// None when the program does not run from an application bundle.
std::optional<std::string> MainBundlePath(const platform::Services& services);
