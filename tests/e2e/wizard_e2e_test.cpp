// The wizard's window from end to end: a person (wizard-driver, installed as
// the tool's program in its bundle and signed as the tool with the test
// identity) walks the real window on Qt's offscreen platform, while a copy
// runs and is closed when the running check names it; the real helper,
// blessed out of the bundle, is sent every copy found.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/hosted/conventions/launch_services_database.h"
#include "simulator/testing/test_machine.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSubsetOf;
using ::testing::Not;

constexpr const char* kRootsLog = "/var/root/Library/Logs/Korvath/QuilCleanerTool.log";

std::vector<std::string> linesStartingWith(const std::string& text, std::string_view start) {
  std::vector<std::string> found;
  for (const auto& line : linesOf(text))
    if (line.starts_with(start)) found.push_back(line.substr(start.size()));
  return found;
}

TEST(WizardEndToEndTest, APersonSendsEveryCopyFoundThroughTheWindowToTheRealHelper) {
  TestMachine machine(MachineOptions{.users = {{"alice"}, {"bob"}}, .trustTestSigning = true});
  layToolBundle(machine);
  machine.installExecutable(WIZARD_DRIVER, kToolProgram);
  machine.sealBundle(kToolBundle);
  const std::vector<std::string> editors = {
      machine.installQuillar({.track = "KX", .version = "21.001.20145"}),
      machine.installQuillar({.track = "Trunk", .version = "24.002.20191"})};
  const std::string viewer = machine.installPerusa({.track = "KX", .version = "21.001.20145"});
  const std::string running = viewer + "/Contents/MacOS/probe";
  machine.installExecutable("/bin/sleep", running);
  machine.makeFolder("/var/root/Library/Logs/Korvath");

  const ToolRun run = machine.run(kToolProgram, {"--running", running},
                                  {.environment = {{"QT_QPA_PLATFORM", "offscreen"}}});
  const std::string& said = run.standardOutput;
  ASSERT_EQ(run.exitStatus, 0) << said << run.standardError;

  EXPECT_THAT(linesStartingWith(said, "page: "),
              ElementsAre("introduction", "agreement", "products", "confirmation", "finished"));
  EXPECT_THAT(linesStartingWith(said, "copy: "), ElementsAre(editors[0], editors[1], viewer));
  EXPECT_THAT(
      linesStartingWith(said, "alert "),
      ElementsAre(
          "(warning): Are you sure you want to remove the listed applications? [OK, Cancel]",
          "(critical): Korvath Quillar Perusa is running. Please close the application for all "
          "users and retry. [OK, Cancel]",
          "(informational): All selected applications were removed succssfully. [OK]"));

  // Each change of the page as it was seen: every copy named is one of the
  // request's, in its order, and the page ends with every copy processed.
  const auto progress = linesStartingWith(said, "progress: ");
  ASSERT_FALSE(progress.empty()) << said;
  std::vector<std::string> named;
  for (const auto& line : progress) {
    const auto at = line.find("Removing: ");
    if (at == std::string::npos) continue;
    const std::string copy = line.substr(at + 10, line.find("... |", at) - at - 10);
    if (named.empty() || named.back() != copy) named.push_back(copy);
  }
  EXPECT_THAT(named, IsSubsetOf({editors[0], editors[1], viewer})) << said;
  EXPECT_TRUE(std::is_sorted(named.begin(), named.end(), [&](const auto& a, const auto& b) {
    const std::vector<std::string> order = {editors[0], editors[1], viewer};
    return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
  })) << said;
  EXPECT_EQ(progress.back(), "Processed (3/3) | Done! | 100");
  EXPECT_THAT(linesStartingWith(said, "closing while removing: "), ElementsAre("refused"));
  EXPECT_THAT(linesStartingWith(said, "show log: "), ElementsAre("enabled"));

  // The helper served the request and removed itself; the tool then took
  // the editor copies out of launch services, and Done moved the log that
  // Show Log had opened.
  const auto registered = platform::hosted::conventions::readRegistrations(machine.files());
  ASSERT_TRUE(registered.ok());
  for (const auto& editor : editors)
    EXPECT_EQ(std::count(registered->begin(), registered->end(), editor), 0) << editor;
  EXPECT_FALSE(machine.exists("/private/tmp/QuilCleanerTool.log"));
  EXPECT_THAT(machine.readFile(kRootsLog),
              HasSubstr("CleanerHelper: Cleaner AppPath = /Applications/QuilCleanerTool.app"));
  EXPECT_THAT(machine.readFile(kRootsLog), Not(HasSubstr("Not using the files of")));
  EXPECT_THAT(machine.readFile("/private/var/log/system.log"),
              HasSubstr("Asked to open /private/tmp/QuilCleanerTool.log with TextEdit"));
  EXPECT_FALSE(machine.exists("/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper"));
}

}  // namespace
}  // namespace quiltest
