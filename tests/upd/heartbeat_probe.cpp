// heartbeat-probe APP-PATH SECONDS: broadcasts the heartbeat for APP-PATH
// for SECONDS, stops, and lives one second more, so that a test can tell a
// stopped broadcast from an ended process. Lies in an application bundle,
// which the beats name as their host.
#include <cstdio>
#include <cstdlib>

#include "Common/UPD/Mac/src/UPDHeartbeat.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::fprintf(stderr, "%s\n", machine.error().localizedDescription().c_str());
    return 1;
  }
  const platform::Services& services = (*machine)->services();
  const auto seconds = std::chrono::duration<double>(std::atof(argv[2]));
  const auto now = [] { return platform::RunLoop::Clock::now(); };
  StartUPDHeartbeatBroadcaster(services, argv[1]);
  services.runLoop.runUntil(now() +
                            std::chrono::duration_cast<platform::RunLoop::Duration>(seconds));
  StopUPDHeartbeatBroadcaster(services);
  services.runLoop.runUntil(now() + std::chrono::seconds(1));
  return 0;
}
