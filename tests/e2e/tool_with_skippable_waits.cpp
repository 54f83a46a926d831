// The tool's command line with the one difference a test needs to bring the
// tool's wait for a helper that will never report done to its end: once the
// program receives SIGUSR1, every slice of its waits passes at once. Signed
// as the tool with the test identity, it stands in the tool's bundle.
//
//   tool-with-skippable-waits --cli ...   (as QuilCleanerTool)
#include <signal.h>

#include <csignal>
#include <iostream>
#include <vector>

#include "Common/UPD/Mac/src/MainBundle.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineOptions.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineTool.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/WaitClock.h"
#include "platform/platform.h"
#include "platform/terminal_alerts.h"

namespace {

volatile std::sig_atomic_t skipping = 0;

// The run loop's clock until SIGUSR1; from then on a slice only serves what
// is ready and the clock moves on to its end.
class SkippableWaitClock final : public WaitClock {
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

  const auto request = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!request || request->action == CommandLineRequest::Action::Help ||
      request->action == CommandLineRequest::Action::Window) {
    std::cerr << "tool-with-skippable-waits: give the tool's --cli arguments\n";
    return kExitUsage;
  }
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::cerr << machine.error().localizedDescription() << '\n';
    return kExitFailed;
  }
  const platform::Services& services = (*machine)->services();
  std::ostream& questions = request->json ? std::cerr : std::cout;
  const auto alerts = platform::makeTerminalAlertPresenter(std::cin, questions);
  SkippableWaitClock waitClock(services.runLoop);
  CommandLineTool tool(services, *alerts, waitClock, MainBundlePath(services), std::cout,
                       std::cerr);
  return tool.run(*request);
}
