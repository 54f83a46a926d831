// RemoverTool: the stand-in for the remover tool inside an editor copy's
// uninstaller, "RemoverTool Uninstall APP". It removes the copy (or not) and
// ends with the status a test chose for that copy.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "simulator/products/stand_in_behaviour.h"

namespace stand_ins = simulator::stand_ins;

int main(int argc, char** argv) {
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::fprintf(stderr, "RemoverTool: %s\n", machine.error().localizedDescription().c_str());
    return 1;
  }
  // A stand-in acts on simulated Macs only, never on the host it runs on.
  if (!stand_ins::runsOnASimulatedMac(**machine)) {
    std::fputs("RemoverTool: runs only on a simulated Mac (QUIL_SYSROOT)\n", stderr);
    return 1;
  }
  const platform::Services& services = (*machine)->services();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  stand_ins::recordRun(services.files,
                       {std::string(stand_ins::kRemoverTool), arguments,
                        services.processes.currentUserId(), services.processes.currentProcessId()});
  if (arguments.size() != 2 || arguments[0] != "Uninstall") {
    std::fputs("usage: RemoverTool Uninstall APP\n", stderr);
    return 64;
  }
  const stand_ins::ProgramBehaviour behaviour =
      stand_ins::removerToolBehaviour(services.files, arguments[1]);
  stand_ins::misbehaveAsAsked(behaviour);
  if (behaviour.removes) {
    if (auto removed = services.files.removeItem(arguments[1]); !removed) {
      std::fprintf(stderr, "RemoverTool: %s\n", removed.error().localizedDescription().c_str());
      return 1;
    }
  }
  return behaviour.exitStatus;
}
