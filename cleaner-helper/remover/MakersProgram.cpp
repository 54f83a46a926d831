/*
 * Starts a program under a code requirement and polls it until it ends or the earlier of two
 * deadlines passes, then reports one outcome. A child that is given up on is killed and then
 * waited for, so that it is reaped before the caller goes on.
 */
#include "cleaner-helper/remover/MakersProgram.h"

#include "platform/clock.h"
#include "platform/run_loop.h"

namespace {

// The helper's slice of run-loop time.
constexpr auto kPollInterval = std::chrono::milliseconds(200);

MakersProgramRun failed(const platform::Error& error) {
  return {MakersProgramRun::Outcome::Failed, {}, error.localizedDescription()};
}

}  // namespace

MakersProgramRun RunMakersProgram(const platform::Services& services, std::string_view executable,
                                  const std::vector<std::string>& arguments,
                                  const platform::CodeRequirement& requirement,
                                  std::chrono::seconds timeLimit, const RunDeadline& runDeadline) {
  // Checked before the launch, so that no program is started only to be killed partway.
  if (runDeadline && services.clock.now() >= *runDeadline)
    return {MakersProgramRun::Outcome::CutShort, {}, {}};
  auto started = services.processes.launchSatisfying(executable, arguments, requirement, {});
  if (!started) {
    if (started.error().code() == platform::ErrorCode::Refused)
      return {MakersProgramRun::Outcome::Refused, {}, started.error().localizedDescription()};
    return failed(started.error());
  }
  platform::ChildProcess& child = **started;
  const auto ownDeadline = services.clock.now() + timeLimit;
  // Kept for the outcome: with 5 minutes allowed but 2 left of the run, the program is ended after
  // 2 as CutShort, not TimedOut.
  const bool runEndsFirst = runDeadline && *runDeadline < ownDeadline;
  const auto deadline = runEndsFirst ? *runDeadline : ownDeadline;
  while (true) {
    const auto ended = child.poll();
    if (!ended) {
      static_cast<void>(child.kill());
      static_cast<void>(child.wait());
      return failed(ended.error());
    }
    // Tested before the deadline, so a program that ended during the last slice still counts as
    // Ended.
    if (*ended) return {MakersProgramRun::Outcome::Ended, **ended, {}};
    if (services.clock.now() >= deadline) {
      static_cast<void>(child.kill());
      static_cast<void>(child.wait());
      return {runEndsFirst ? MakersProgramRun::Outcome::CutShort
                           : MakersProgramRun::Outcome::TimedOut,
              {}, {}};
    }
    // The slice is timed by the run loop's own clock, the deadlines by services.clock. A program
    // can overrun its limit by about one slice.
    services.runLoop.runUntil(platform::RunLoop::Clock::now() + kPollInterval);
  }
}
