// QuillarUpdaterUninstaller: the stand-in for the updater's uninstaller. It
// removes the updater's folder, itself included (or not), and ends with the
// status a test chose.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "simulator/products/product_layout.h"
#include "simulator/products/stand_in_behaviour.h"

namespace stand_ins = simulator::stand_ins;

int main(int argc, char** argv) {
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::fprintf(stderr, "QuillarUpdaterUninstaller: %s\n",
                 machine.error().localizedDescription().c_str());
    return 1;
  }
  // A stand-in acts on simulated Macs only, never on the host it runs on.
  if (!stand_ins::runsOnASimulatedMac(**machine)) {
    std::fputs("QuillarUpdaterUninstaller: runs only on a simulated Mac (QUIL_SYSROOT)\n", stderr);
    return 1;
  }
  const platform::Services& services = (*machine)->services();
  stand_ins::recordRun(
      services.files,
      {std::string(stand_ins::kUpdaterUninstaller), std::vector<std::string>(argv + 1, argv + argc),
       services.processes.currentUserId(), services.processes.currentProcessId()});
  const stand_ins::ProgramBehaviour behaviour =
      stand_ins::updaterUninstallerBehaviour(services.files);
  stand_ins::misbehaveAsAsked(behaviour);
  if (behaviour.removes) {
    if (auto removed = services.files.removeItem(stand_ins::kUpdaterFolder); !removed) {
      std::fprintf(stderr, "QuillarUpdaterUninstaller: %s\n",
                   removed.error().localizedDescription().c_str());
      return 1;
    }
  }
  return behaviour.exitStatus;
}
