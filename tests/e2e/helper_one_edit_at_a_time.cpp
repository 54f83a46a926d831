// The helper with one difference, for a test to set its run beside the
// shipped one's: the viewer's preference edits run one at a time, each
// ended before the next starts. Signed as the helper with the test
// identity, it stands in the tool's bundle.
#include <cstdio>

#include "cleaner-helper/HelperProgram.h"
#include "platform/platform.h"

int main() {
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::fprintf(stderr, "CleanerHelper: %s\n", machine.error().localizedDescription().c_str());
    return 1;
  }
  return RunCleanerHelper((*machine)->services(), (*machine)->journalStorage(), 1);
}
