// Child processes (NSTask) and facts about this process.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

using ProcessId = std::int32_t;

ProcessId currentProcessId();
// This process's environment, as a dictionary.
std::map<std::string, std::string> processEnvironment();

// NSTaskTerminationReason.
enum class TerminationReason { Exit = 1, UncaughtSignal = 2 };

struct Termination {
  TerminationReason reason;
  int status;  // exit status, or the number of the signal
};

struct LaunchOptions {
  // The child's whole environment beside the machine root, which every
  // child inherits; empty means a clean "PATH" only.
  std::map<std::string, std::string> environment;
  // Run as this user and group (clearing supplementary groups); needs root.
  std::optional<std::uint32_t> userId;
  std::optional<std::uint32_t> groupId;
  // Start as a daemon: own session, no terminal, standard streams on null.
  bool daemon = false;
  // Standard output and error to this file (macOS path), appended.
  std::optional<std::string> outputPath;
};

class ChildProcess {
 public:
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  // A child that is not waited for is reaped later, never left a zombie.
  ~ChildProcess();

  ProcessId processId() const { return pid_; }
  Result<Termination> wait();

 private:
  friend Result<ChildProcess> launchProcess(std::string_view, const std::vector<std::string>&,
                                            const LaunchOptions&);
  explicit ChildProcess(ProcessId pid) : pid_(pid) {}
  ProcessId pid_;
  bool waited_ = false;
};

// `executable` is an absolute macOS path; `arguments` follow argv[0], which is
// the executable's path. No shell is involved.
Result<ChildProcess> launchProcess(std::string_view executable,
                                   const std::vector<std::string>& arguments,
                                   const LaunchOptions& options = {});

// Launches and waits.
Result<Termination> runProcess(std::string_view executable,
                               const std::vector<std::string>& arguments,
                               const LaunchOptions& options = {});

// Clears the supplementary groups, then sets the group id, then the user id.
Status dropPrivileges(std::uint32_t userId, std::uint32_t groupId);

}  // namespace platform
