// One run of the privileged helper on a simulated Mac, as the cleaner tool
// brings it about: the tool blesses the helper, which the service manager
// then starts, senders start, and every progress, step and done notification
// is observed until the done notification and the helper's exit. It runs on
// the installed run loop.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/notifications.h"
#include "platform/process.h"
#include "platform/result.h"
#include "platform/services.h"
#include "protocol/CleanerRequest.h"

namespace simulator {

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

// `toolBundle` is the macOS path of the tool's bundle, which carries the
// helper; a failed bless is the session's error, and nothing runs.
// `onNotification` sees each notification as it arrives.
platform::Result<HelperSessionResult> runHelperSession(
    const platform::Services& services, std::string_view toolBundle,
    const std::vector<ProgramLaunch>& launches,
    const std::function<void(const platform::Notification&)>& onNotification = {},
    std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace simulator
