// The running check: no removal starts while the product, or a program that
// belongs with it, runs. A critical alert names what runs; "OK" looks again
// about a second later, "Cancel" gives up.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolText.h"
#include "platform/alerts.h"
#include "platform/services.h"

// How long a pass waits before it looks, and the longest a nested run of the
// loop lasts meanwhile.
inline constexpr std::chrono::duration<double> kRunningCheckDelay{1.0};
inline constexpr std::chrono::duration<double> kRunningCheckNestedRun{2.0};

class RunningApps {
 public:
  // The alerts go to `alerts`, in the words of `texts`; both must outlive
  // this.
  RunningApps(const platform::Services& services, platform::AlertPresenter& alerts,
              const Translator& texts)
      : services_(services), alerts_(alerts), texts_(texts) {}

  // Returns once nothing related runs (false) or the person gave up (true);
  // the run loop keeps turning meanwhile.
  bool checkAppRunning(std::string_view bundleIdentifier);
  // The names of the programs an alert was shown for, in the order first
  // shown, over every check of this object.
  const std::vector<std::string>& heldBy() const { return heldBy_; }

 private:
  // The running state of the check under way (gQuillarIsRunning).
  enum RunningState { kNothingRuns = 0, kCheckAgain = 1, kGaveUp = -1 };

  // One pass, from the check timer.
  void detectAppRunning(const std::string& bundleIdentifier);
  // Leaves its outcome in the running state; always 0.
  int checkFileInUse(std::string_view bundleIdentifier);

  const platform::Services& services_;
  platform::AlertPresenter& alerts_;
  const Translator& texts_;
  int runningState_ = kNothingRuns;
  // Set once the timed pass has run (g_stopTheRunLoop).
  bool stopTheRunLoop_ = false;
  std::vector<std::string> heldBy_;
};
