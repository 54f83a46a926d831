// Whether a process runs code other than its own image and the system's.
#pragma once

#include "platform/linux/file_key.h"
#include "platform/process.h"

namespace platform::linuxos {

// True only when, as far as can be seen now, process `pid` runs no code but
// that of its executable `image` and of the system's libraries: no other
// executable mapping, no loader variable in the environment it started with,
// no tracer on any of its threads. Anything that cannot be read counts as
// foreign code. Reads /proc/<pid>: the caller must make sure afterwards that
// `pid` still names the process it means.
bool runsOnlyImageAndSystemCode(ProcessId pid, const FileKey& image);

}  // namespace platform::linuxos
