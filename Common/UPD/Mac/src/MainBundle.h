// This process's own application bundle (NSBundle mainBundle): the bundle its
// program lies in, as the running applications see it.
#pragma once

#include <optional>
#include <string>

#include "platform/services.h"
#include "platform/workspace.h"

// The running application whose process is `processId`; none when that
// process runs from no application bundle.
std::optional<platform::RunningApplication> RunningApplicationWithProcessId(
    const platform::Services& services, platform::ProcessId processId);

// None when the program does not run from an application bundle.
std::optional<std::string> MainBundlePath(const platform::Services& services);
