// Child processes started from a plan laid out beforehand, and the drop of
// the process's own privileges.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "platform/process.h"
#include "platform/result.h"

namespace platform::linuxos {

// What the child runs and how it starts.
struct ChildPlan {
  std::string hostExecutable;
  // The open program to run instead, when there is one.
  int executableFd = -1;
  std::vector<std::string> arguments;    // argv[0] included
  std::vector<std::string> environment;  // "NAME=value"
  bool newSession = false;
  // Descriptors (>= 3, close-on-exec) to put on 0, 1 and 2; -1 keeps ours.
  int streams[3] = {-1, -1, -1};
  // Supplementary groups are cleared when either is set.
  std::optional<std::uint32_t> userId;
  std::optional<std::uint32_t> groupId;
};

// `fd`, which the caller hands over, moved to a close-on-exec descriptor
// above the standard streams, to be one of a plan's streams.
Result<posix::UniqueFd> aboveStandardStreams(int fd, std::string_view operation,
                                             std::string_view path);

// Starts the plan; `executable` names the program in errors. A child that
// nobody waits for is reaped once it ends.
Result<std::unique_ptr<ChildProcess>> startChild(const ChildPlan& plan,
                                                 std::string_view executable);

// Clears the supplementary groups, then sets the group id, then the user
// id, and makes sure that no id, saved ones included, is left to regain
// the old ones with.
Status dropPrivilegesTo(std::uint32_t userId, std::uint32_t groupId);

}  // namespace platform::linuxos
