#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RunningApps.h"

#include <algorithm>

#include "Common/UPD/Mac/src/UPDHeartbeat.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RunningAppRules.h"

namespace {

platform::RunLoop::Duration loopDuration(std::chrono::duration<double> seconds) {
  return std::chrono::duration_cast<platform::RunLoop::Duration>(seconds);
}

}  // namespace

bool RunningApps::checkAppRunning(std::string_view bundleIdentifier) {
  platform::RunLoop& loop = services_.runLoop;
  const std::string identifier(bundleIdentifier);
  runningState_ = kNothingRuns;
  do {
    loop.addTimer(loopDuration(kRunningCheckDelay), false,
                  [this, identifier] { detectAppRunning(identifier); });
    stopTheRunLoop_ = false;
    // A single run returns once it has served the pass; it never stops an
    // enclosing run of the loop, as a stop would.
    do {
      const auto deadline = platform::RunLoop::Clock::now() + loopDuration(kRunningCheckNestedRun);
      // Something for the loop to wait for, whatever else it serves.
      const auto keepAlive = loop.addTimer(loopDuration(kRunningCheckDelay), false, [] {});
      loop.runOnce(deadline);
      loop.removeSource(keepAlive);
    } while (!stopTheRunLoop_);
  } while (runningState_ == kCheckAgain);
  return runningState_ == kGaveUp;
}

void RunningApps::detectAppRunning(const std::string& bundleIdentifier) {
  runningState_ = kNothingRuns;
  checkFileInUse(bundleIdentifier);
  stopTheRunLoop_ = true;
}

int RunningApps::checkFileInUse(std::string_view bundleIdentifier) {
  const std::vector<std::string> names =
      GetRunningProcessesWithBundleIdentifier(services_, bundleIdentifier);
  // Entry 0 is the host slot, which a query without a path leaves empty.
  for (std::size_t i = 1; i < names.size(); ++i) {
    const auto message = RunningApplicationMessage(bundleIdentifier, names[i]);
    if (!message) continue;
    runningState_ = kCheckAgain;
    if (std::find(heldBy_.begin(), heldBy_.end(), names[i]) == heldBy_.end())
      heldBy_.push_back(names[i]);
    const int answer = alerts_.runModal(platform::Alert{
        .style = platform::AlertStyle::Critical,
        .messageText = texts_.translate(*message),
        .buttonTitles = {texts_.translate(kOKButton), texts_.translate(kCancelButton)},
    });
    if (answer == platform::kAlertFirstButtonReturn + 1) runningState_ = kGaveUp;
    break;
  }
  return 0;
}
