// platform.h on the simulated Mac: the machine QUIL_SYSROOT names, served by
// the POSIX poll loop that an eventfd wakes.
#include "platform/hosted/hosted_platform.h"
#include "platform/linux/event_wake_signal.h"
#include "platform/platform.h"
#include "platform/posix/poll_run_loop.h"

namespace platform {

std::unique_ptr<RunLoop> makeRunLoop() {
  return posix::makePollRunLoop(linuxos::makeEventWakeSignal());
}

Result<std::unique_ptr<Platform>> openPlatform(RunLoop& loop) {
  auto opened = hosted::HostedPlatform::openFromEnvironment(loop);
  if (!opened) return opened.error();
  return std::unique_ptr<Platform>(std::move(opened).value());
}

}  // namespace platform
