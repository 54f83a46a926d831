/*
 * Takes one helper from its blessing to its exit and gathers what it posted on the way.
 * Notifications arrive while the run loop turns, and the callback shares `done` and `result` with
 * the waiting code by reference, so the observer must not outlive this call. Exit statuses are
 * collected last, after the loop has had its time.
 */
#include "simulator/session/helper_session.h"

#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/service_management.h"
#include "protocol/CleanerRequest.h"

namespace simulator {
namespace {

// A signal and a failed wait both give -1.
int exitStatusOf(platform::ChildProcess& child) {
  const auto ended = child.wait();
  return ended && ended->reason == platform::TerminationReason::Exit ? ended->status : -1;
}

}  // namespace

platform::Result<HelperSessionResult> runHelperSession(
    const platform::Services& services, std::string_view toolBundle,
    const std::vector<ProgramLaunch>& launches,
    const std::function<void(const platform::Notification&)>& onNotification,
    std::chrono::seconds timeout) {
  platform::RunLoop& loop = services.runLoop;
  HelperSessionResult result;
  bool done = false;

  // Observing before the helper starts, so that nothing it posts is missed.
  auto observer = services.notifications.makeObserver(loop);
  if (!observer) return observer.error();
  for (const std::string_view name :
       {cleaner::kProgressNotification, cleaner::kStepNotification, cleaner::kDoneNotification}) {
    (*observer)->observe(std::string(name), std::nullopt,
                         [&](const platform::Notification& notification) {
                           result.notifications.push_back(notification);
                           if (onNotification) onNotification(notification);
                           if (notification.name == cleaner::kDoneNotification) {
                             done = true;
                             // Ends the runUntil below early instead of at the deadline.
                             loop.stop();
                           }
                         });
  }

  auto daemon = services.serviceManagement.blessHelper(toolBundle, cleaner::kHelperLabel);
  if (!daemon) return daemon.error();
  // A bless can succeed without a running process; there would be nothing to wait for.
  if (!*daemon) {
    return platform::Error(platform::ErrorCode::InvalidFormat, "bless helper",
                           std::string(cleaner::kHelperLabel),
                           "The helper is not marked to run at load.");
  }

  result.helperProcessId = (*daemon)->processId();
  std::vector<std::unique_ptr<platform::ChildProcess>> children;
  for (const auto& launch : launches) {
    auto child = services.processes.launch(launch.executable, launch.arguments);
    if (!child) return child.error();
    children.push_back(std::move(child.value()));
  }

  // One deadline for the whole wait: when runUntil returns early, the loop goes on with the time
  // left. Running out of time is not an error in itself, and the exits are still collected.
  const auto deadline = platform::RunLoop::Clock::now() + timeout;
  while (!done && platform::RunLoop::Clock::now() < deadline) loop.runUntil(deadline);
  // Whatever is posted after the done notification shows up too.
  loop.runUntil(platform::RunLoop::Clock::now() + std::chrono::milliseconds(300));

  result.helperExitStatus = exitStatusOf(**daemon);
  // The statuses stand in the order of `launches`.
  for (auto& child : children) result.launchExitStatuses.push_back(exitStatusOf(*child));
  return result;
}

}  // namespace simulator
