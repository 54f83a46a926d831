// The helper with one difference, for a test to set its run beside the
// shipped one's: the viewer's preference edits run one at a time, each
// ended before the next starts. Signed as the helper with the test
// identity, it stands in the tool's bundle.
#include <cstdio>

#include "cleaner-helper/HelperProgram.h"
#include "platform/hosted/hosted_platform.h"

int main() {
  auto hosted = platform::hosted::HostedPlatform::openWithPollLoop();
  if (!hosted) {
    std::fprintf(stderr, "CleanerHelper: %s\n", hosted.error().localizedDescription().c_str());
    return 1;
  }
  return RunCleanerHelper((*hosted)->services(), 1);
}
