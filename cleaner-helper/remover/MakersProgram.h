// Running one of the maker's programs as root: only the signed file that was
// judged runs, and the helper waits for it only so long, turning its run
// loop, so that a program that never ends cannot hold the helper for good.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_signing.h"
#include "platform/process.h"
#include "platform/services.h"

// How long a copy's remover tool may take to remove the copy, and the
// updater's uninstaller to remove the updater.
inline constexpr std::chrono::seconds kRemoverToolTimeLimit = std::chrono::minutes(5);
inline constexpr std::chrono::seconds kUpdaterUninstallerTimeLimit = std::chrono::minutes(2);
// How long a served run's removals may take, from the end of its request
// window, however many copies hang: the end of the run (hand-over,
// leftovers, the log, the helper's removal, the done notification) then
// still has five of the 15 minutes the tool waits.
inline constexpr std::chrono::seconds kServedRunTimeLimit = std::chrono::minutes(10);

// When a served run's removals are over, by the services' clock; none
// outside a served run.
using RunDeadline = std::optional<std::chrono::system_clock::time_point>;

struct MakersProgramRun {
  enum class Outcome {
    Ended,
    // Not the maker's signed program (or not a single regular file).
    Refused,
    // Could not be started, or not waited for.
    Failed,
    // Still running at the time limit, and ended then.
    TimedOut,
    // Still running when the run's time was up, and ended then; or not
    // started, the run's time being up already.
    CutShort,
  };
  Outcome outcome;
  platform::Termination termination{platform::TerminationReason::Exit, 0};  // when Ended
  std::string description;                                                  // Refused, Failed
};

// Time is told by `services.clock`; the program runs until `timeLimit` or
// `runDeadline`, whichever comes first.
MakersProgramRun RunMakersProgram(const platform::Services& services, std::string_view executable,
                                  const std::vector<std::string>& arguments,
                                  const platform::CodeRequirement& requirement,
                                  std::chrono::seconds timeLimit, const RunDeadline& runDeadline);
