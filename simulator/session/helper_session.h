// One run of the privileged helper on a simulated Mac, as the service manager
// and the cleaner tool bring it about: the helper is installed and loaded,
// senders start, and every progress and done notification is observed until
// the done notification and the helper's exit. It runs on the installed run
// loop.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/hosted/hosted_platform.h"
#include "platform/notifications.h"
#include "platform/process.h"
#include "platform/result.h"

namespace simulator {

inline constexpr const char* kHelperLabel = "com.korvath.Perusa.CleanerHelper";

struct ProgramLaunch {
  std::string executable;  // macOS path
  std::vector<std::string> arguments;
};

struct HelperSessionResult {
  platform::ProcessId helperProcessId = 0;
  int helperExitStatus = -1;  // -1 when a signal ended it
  std::vector<platform::Notification> notifications;
  std::vector<int> launchExitStatuses;  // -1 when a signal ended one
};

// `helperSource` is the helper executable's macOS path (inside a tool bundle).
// `onNotification` sees each notification as it arrives.
platform::Result<HelperSessionResult> runHelperSession(
    const platform::hosted::HostedPlatform& machine, std::string_view helperSource,
    const std::vector<ProgramLaunch>& launches,
    const std::function<void(const platform::Notification&)>& onNotification = {},
    std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace simulator
