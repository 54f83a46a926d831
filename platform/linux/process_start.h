// When a process started, as the kernel counts it: a pid is reused, a start
// time with it is not, so the two name one process for good.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/process.h"

namespace platform::linuxos {

// The start time of process `pid` in clock ticks since boot; none when there
// is no such process or its record cannot be read.
std::optional<std::uint64_t> processStartTime(ProcessId pid);

// pipe(2) with both ends closed on exec. Answers 0, else the errno.
int makeClosingPipe(int (&ends)[2]);

}  // namespace platform::linuxos
