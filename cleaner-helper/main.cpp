// com.korvath.Perusa.CleanerHelper: started by the service manager, serves
// one request from the cleaner tool and removes itself.
#include <cstdio>

#include "cleaner-helper/HelperProgram.h"
#include "platform/platform.h"

int main() {
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::fprintf(stderr, "CleanerHelper: %s\n", machine.error().localizedDescription().c_str());
    return 1;
  }
  return RunCleanerHelper((*machine)->services(), (*machine)->journalStorage());
}
