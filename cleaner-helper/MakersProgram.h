// Running one of the maker's programs as root: only the signed file that was
// judged runs, and the helper waits for it only so long, turning its run
// loop, so that a program that never ends cannot hold the helper for good.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_signing.h"
#include "platform/process.h"
#include "platform/services.h"

// How long a copy's remover tool may take to remove the copy, and the
// updater's uninstaller to remove the updater. Both stay well inside the 900
// seconds the tool waits for a whole run of two copies.
inline constexpr std::chrono::seconds kRemoverToolTimeLimit = std::chrono::minutes(5);
inline constexpr std::chrono::seconds kUpdaterUninstallerTimeLimit = std::chrono::minutes(2);

struct MakersProgramRun {
  enum class Outcome {
    Ended,
    // Not the maker's signed program (or not a single regular file).
    Refused,
    // Could not be started, or not waited for.
    Failed,
    // Still running at the time limit, and ended then.
    TimedOut,
  };
  Outcome outcome;
  platform::Termination termination{platform::TerminationReason::Exit, 0};  // when Ended
  std::string description;                                                  // Refused, Failed
};

// Time is told by `services.clock`.
MakersProgramRun RunMakersProgram(const platform::Services& services, std::string_view executable,
                                  const std::vector<std::string>& arguments,
                                  const platform::CodeRequirement& requirement,
                                  std::chrono::seconds timeLimit);
