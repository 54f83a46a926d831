// Programs the scale benchmark runs on the host and measures itself: as
// its own children, so that their end and resource use are its to read.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quilbench {

struct HostProcessRun {
  pid_t pid = 0;
  int exitStatus = -1;  // -1 when a signal ended it
  double seconds = 0;   // from the start to the end, as this process saw it
  // Of the process alone (peak_memory.h); runHostProcess only.
  long peakResidentKiB = 0;
};

struct HostProcessOptions {
  // None: this process's environment.
  std::optional<std::map<std::string, std::string>> environment;
  std::optional<std::string> standardInput;   // host path
  std::optional<std::string> standardOutput;  // host path; none: /dev/null
};

// Runs the program (found on PATH when not a path), no shell, and waits.
HostProcessRun runHostProcess(const std::vector<std::string>& arguments,
                              const HostProcessOptions& options = {});

// Waits for a child that something else started.
HostProcessRun waitForChild(pid_t pid);

// The paths, each ended by a NUL, in a fresh file whose host path it answers:
// the input of `xargs -0`, which no argument list limits.
std::string writeNulSeparated(const std::vector<std::string>& paths);

}  // namespace quilbench
