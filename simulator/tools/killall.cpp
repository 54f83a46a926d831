// killall: signals every process of the machine that runs a program of the
// given name.
//
//   killall [-9] NAME
//
// A process belongs to the machine when its executable lies inside the
// machine root; nothing outside it is ever signalled. NAME is the program
// file's name. Without -9 the signal is SIGTERM. As on a Mac, a process of
// another user is signalled only by root (the kernel refuses the rest).
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/hosted/hosted_platform.h"
#include "platform/hosted/machine_root.h"
#include "platform/linux/process_table.h"
#include "platform/path.h"
#include "simulator/tools/tools.h"

namespace simulator::tools {

int killall(const platform::Platform& machine, const Arguments& arguments) {
  const platform::hosted::MachineRoot* root = platform::hosted::machineRootOf(machine);
  int signalNumber = SIGTERM;
  std::size_t next = 0;
  if (next < arguments.size() && arguments[next] == "-9") {
    signalNumber = SIGKILL;
    ++next;
  }
  if (!root || arguments.size() != next + 1 || arguments[next].empty()) {
    std::fputs("usage: killall [-9] procname\n", stderr);
    return 1;
  }
  const std::string& name = arguments[next];
  const platform::ProcessId self = machine.services().processes.currentProcessId();
  bool signalled = false;
  for (const auto& process : platform::linuxos::processExecutables()) {
    if (process.processId == self) continue;
    const auto macPath = root->macPathOfHostPath(process.hostPath);
    if (!macPath) continue;
    if (platform::path::lastComponent(*macPath) != name) continue;
    if (::kill(process.processId, signalNumber) == 0) {
      signalled = true;
    } else {
      std::fprintf(stderr, "killall: %d: %s\n", process.processId, std::strerror(errno));
    }
  }
  if (!signalled) {
    std::fprintf(stderr, "No matching processes belonging to you were found\n");
    return 1;
  }
  return 0;
}

}  // namespace simulator::tools
