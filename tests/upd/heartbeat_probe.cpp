// heartbeat-probe APP-PATH SECONDS: broadcasts the heartbeat for APP-PATH
// for SECONDS, stops, and lives one second more, so that a test can tell a
// stopped broadcast from an ended process. Lies in an application bundle,
// which the beats name as their host.
// heartbeat-probe --launch PROGRAM ARGUMENT...: starts the program at the
// macOS path PROGRAM, as a browser starts its plug-in host, and waits for it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Common/UPD/Mac/src/UPDHeartbeat.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const bool launcher = argc >= 3 && std::string_view(argv[1]) == "--launch";
  if (argc != 3 && !launcher) return 64;
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::fprintf(stderr, "%s\n", machine.error().localizedDescription().c_str());
    return 1;
  }
  const platform::Services& services = (*machine)->services();
  if (launcher) {
    auto child =
        services.processes.launch(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (!child) {
      std::fprintf(stderr, "%s\n", child.error().localizedDescription().c_str());
      return 1;
    }
    const auto ended = (*child)->wait();
    return ended && ended->reason == platform::TerminationReason::Exit ? ended->status : 1;
  }
  const auto seconds = std::chrono::duration<double>(std::atof(argv[2]));
  const auto now = [] { return platform::RunLoop::Clock::now(); };
  StartUPDHeartbeatBroadcaster(services, argv[1]);
  services.runLoop.runUntil(now() +
                            std::chrono::duration_cast<platform::RunLoop::Duration>(seconds));
  StopUPDHeartbeatBroadcaster(services);
  services.runLoop.runUntil(now() + std::chrono::seconds(1));
  return 0;
}
