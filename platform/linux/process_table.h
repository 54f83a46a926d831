// The processes on the host and the executables they run, from /proc.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace platform::linuxos {

struct ProcessExecutable {
  ProcessId processId;
  // The host path of the file the process runs, as the kernel names it: a
  // file deleted or replaced since the process started has " (deleted)"
  // after its name.
  std::string hostPath;
};

// Every process whose executable this process may see, in process id order.
// A process that ends while it is read is left out.
std::vector<ProcessExecutable> processExecutables();

}  // namespace platform::linuxos
