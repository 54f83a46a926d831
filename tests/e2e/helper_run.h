// Runs the real helper on a test machine the way the service manager does,
// with a stand-in for the cleaner tool sending its request, and records the
// notifications a real observer receives.
#pragma once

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

enum class SenderKind {
  SignedTool,      // signed with the test identity that test machines trust
  UnsignedTool,    // a bundle that only claims the tool's identifier
  EditedTool,      // the signed program with one byte changed
};

// Lays the tool bundle with the chosen sender as its executable and the
// built helper inside it, where the service manager takes it from.
void installToolBundle(TestMachine& machine, SenderKind sender);

using HelperRun = simulator::HelperSessionResult;

// How a person started the tool: with variables of their choice, or with
// their own ids (which needs root); by default as this process.
struct ToolStart {
  std::map<std::string, std::string> environment;
  std::optional<HostRun::Ids> runAs;
};

// Runs the helper from the tool bundle with each sender (a request-sender
// argument list, run as the tool) and waits for the done notification and
// the helper's exit.
HelperRun runHelper(TestMachine& machine, const std::vector<std::vector<std::string>>& senders,
                    const ToolStart& start = {});

// The shared log's entries without their dates, and the dates seen.
struct SharedLog {
  std::string raw;
  std::vector<std::string> messages;
  std::vector<std::string> dates;
};
SharedLog readSharedLog(const TestMachine& machine);

// Today's date in the log's pattern, for the checks.
std::string todayInLogPattern(const TestMachine& machine);

}  // namespace quiltest
