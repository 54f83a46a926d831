// Runs the real helper on a test machine as the cleaner tool does: a stand-in
// tool blesses it, the service manager starts it, senders send their
// requests, and the notifications a real observer receives are recorded.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simulator/session/helper_session.h"
#include "simulator/testing/test_machine.h"

namespace quiltest {

inline constexpr const char* kToolBundle = "/Applications/QuilCleanerTool.app";
inline constexpr const char* kToolExecutable =
    "/Applications/QuilCleanerTool.app/Contents/MacOS/QuilCleanerTool";
// Where another program poses as the tool: a bundle that claims the tool's
// identifier.
inline constexpr const char* kImpostorExecutable =
    "/Applications/Impostor.app/Contents/MacOS/QuilCleanerTool";

enum class SenderKind {
  SignedTool,    // the tool itself, signed with the test identity that test machines trust
  UnsignedTool,  // an impostor: an unsigned program
  EditedTool,    // an impostor: the signed program with one byte changed
};

// Lays the tool bundle, with the signed stand-in tool as its program and the
// built helper (or `helper`, a host program) inside it where the service
// manager takes it from, and the impostor when `sender` is one.
void installToolBundle(TestMachine& machine, SenderKind sender,
                       const char* helper = QUIL_HELPER_EXECUTABLE);

// The program that sends as `kind`.
const char* senderExecutable(SenderKind kind);

using HelperRun = simulator::HelperSessionResult;

// How a person started the sender: with variables of their choice, or with
// their own ids (which needs root); by default as this process.
struct ToolStart {
  std::map<std::string, std::string> environment;
  std::optional<HostRun::Ids> runAs;
};

// Blesses the helper from the tool bundle, runs each sender (a
// request-sender argument list) as `kind`, started as `start` says, and
// waits for the done notification and the helper's exit. `onNotification`
// sees each notification as it arrives, while its sender is still there.
HelperRun runHelper(TestMachine& machine, SenderKind kind,
                    const std::vector<std::vector<std::string>>& senders,
                    const ToolStart& start = {},
                    const std::function<void(const platform::Notification&)>& onNotification = {});

// The shared log's entries without their dates, and the dates seen; an
// entry of many lines (a folded uninstall log) is one message.
struct SharedLog {
  std::string raw;
  std::vector<std::string> messages;
  std::vector<std::string> dates;
};
SharedLog readSharedLog(const TestMachine& machine);

// Today's date in the log's pattern, for the checks.
std::string todayInLogPattern(const TestMachine& machine);

// The step notifications of a run as their user information reads, one
// line each: "<step> <member>=<value>...", members in their order. Of the
// people's clean-up, which is thinned out on the way, only the first and
// the last person are kept; a run whose people do not come in order from
// the first to the last fails the test.
std::vector<std::string> endOfRunSteps(const HelperRun& run);

}  // namespace quiltest
