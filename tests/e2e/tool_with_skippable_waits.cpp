// The tool's command line with the one difference a test needs to bring the
// tool's wait for a helper that will never report done to its end: once the
// program receives SIGUSR1, every slice of its waits passes at once. Signed
// as the tool with the test identity, it stands in the tool's bundle.
//
//   tool-with-skippable-waits --cli ...   (as QuilCleanerTool)
#include <signal.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineOptions.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineProgram.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ExitStatus.h"
#include "platform/platform.h"
#include "platform/run_loop.h"

namespace {

volatile std::sig_atomic_t skipping = 0;

// The run loop's clock until SIGUSR1; from then on a slice only serves what
// is ready and the clock moves on to its end.
class SkippableWaitClock final : public platform::WaitClock {
 public:
  explicit SkippableWaitClock(platform::RunLoop& loop) : loop_(loop) {}
  TimePoint now() const override { return platform::RunLoop::Clock::now() + skipped_; }
  void runLoopUntil(TimePoint deadline) override {
    if (!skipping) return loop_.runUntil(deadline - skipped_);
    loop_.runOnce(platform::RunLoop::Clock::now());
    if (deadline > now()) skipped_ += deadline - now();
  }

 private:
  platform::RunLoop& loop_;
  Duration skipped_{};
};

}  // namespace

int main(int argc, char** argv) {
  struct sigaction skip {};
  skip.sa_handler = [](int) { skipping = 1; };
  ::sigaction(SIGUSR1, &skip, nullptr);

  const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.usageError && parsed.request.action == CommandLineRequest::Action::Window) {
    std::cerr << "tool-with-skippable-waits: give the tool's --cli arguments\n";
    return kExitUsage;
  }
  std::unique_ptr<platform::Platform> machine;
  return RunCommandLineProgram(
      parsed,
      {.openServices = [&machine]() -> platform::Result<const platform::Platform*> {
         QUIL_ASSIGN_OR_RETURN(opened, platform::openPlatformOnItsOwnRunLoop());
         machine = std::move(opened);
         return machine.get();
       },
       .makeWaitClock = [](platform::RunLoop& loop) -> std::unique_ptr<platform::WaitClock> {
         return std::make_unique<SkippableWaitClock>(loop);
       }});
}
