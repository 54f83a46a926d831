// Child processes (NSTask) and facts about this process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

class CodeRequirement;

using ProcessId = std::int32_t;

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

// A started child. One that is not waited for is reaped when it ends, never
// left a zombie.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual ProcessId processId() const = 0;
  // Once only.
  virtual Result<Termination> wait() = 0;
  // Without waiting: the termination once the child has ended (it is then
  // reaped, as by wait()), none while it runs.
  virtual Result<std::optional<Termination>> poll() = 0;
  // Ends the child at once, which it can neither catch nor ignore; wait()
  // then reaps it.
  virtual Status kill() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;

  virtual ProcessId currentProcessId() = 0;
  // The process that launched this one (the process manager's launcher).
  virtual ProcessId parentProcessId() = 0;
  virtual std::uint32_t currentUserId() = 0;
  // This process's environment, as a dictionary.
  virtual std::map<std::string, std::string> environment() = 0;

  // `executable` is an absolute macOS path; `arguments` follow argv[0],
  // which is the executable's path. No shell is involved.
  virtual Result<std::unique_ptr<ChildProcess>> launch(std::string_view executable,
                                                       const std::vector<std::string>& arguments,
                                                       const LaunchOptions& options) = 0;
  Result<std::unique_ptr<ChildProcess>> launch(std::string_view executable,
                                               const std::vector<std::string>& arguments) {
    return launch(executable, arguments, {});
  }

  // As launch(), for code the caller trusts only when its maker signed it:
  // `executable` must be a regular file with one link (a symbolic link at the
  // path is never followed) whose signature satisfies `requirement`, else
  // the launch is refused with ErrorCode::Refused. The bytes that were
  // judged are the bytes that run, whatever happens to the file meanwhile.
  virtual Result<std::unique_ptr<ChildProcess>> launchSatisfying(
      std::string_view executable, const std::vector<std::string>& arguments,
      const CodeRequirement& requirement, const LaunchOptions& options) = 0;

  // Launches and waits.
  Result<Termination> run(std::string_view executable, const std::vector<std::string>& arguments,
                          const LaunchOptions& options = {});

  // Clears the supplementary groups, then sets the group id, then the user id.
  virtual Status dropPrivileges(std::uint32_t userId, std::uint32_t groupId) = 0;
};

}  // namespace platform
