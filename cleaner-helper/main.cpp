// com.korvath.Perusa.CleanerHelper: started by the service manager, serves
// one request from the cleaner tool and removes itself.
#include <cstdio>

#include "cleaner-helper/HelperProgram.h"
#include "platform/hosted/hosted_platform.h"

int main() {
  auto hosted = platform::hosted::HostedPlatform::openWithPollLoop();
  if (!hosted) {
    std::fprintf(stderr, "CleanerHelper: %s\n", hosted.error().localizedDescription().c_str());
    return 1;
  }
  return RunCleanerHelper((*hosted)->services());
}
