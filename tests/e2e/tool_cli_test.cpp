// The real cleaner tool's command line on a test machine, with nothing
// stood in between: the bundle as the build lays it out, the real helper
// inside it, the service manager, the message port, the notifications and
// the machine's running applications.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/hosted/conventions/launch_services_database.h"
#include "tests/e2e/tool_session.h"
#include "tests/support/injected_faults.h"
#include "tests/tool/tool_machine.h"
#include "tests/upd/running_application.h"

namespace quiltest {
namespace {

using ::testing::AllOf;
using ::testing::ContainerEq;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Where a run's log lies until it is moved. The tests also read its absence as proof that no
// helper ran, which holds only for runs that stop before the helper starts: after a successful
// move it is gone too.
constexpr const char* kSharedLog = "/private/tmp/QuilCleanerTool.log";
// The log gets here only when its folder already exists, so a test that expects the move has to
// make that folder before the run.
constexpr const char* kRootsLog = "/var/root/Library/Logs/Korvath/QuilCleanerTool.log";
// Expected to be missing after refused, declined and successful runs alike, since a helper that
// did its work removes itself at the end.
constexpr const char* kHelperTool =
    "/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper";
constexpr const char* kViewerRunning =
    "Korvath Quillar Perusa is running. Please close the application for all users and retry.";

// The lines of `text` that contain `part`, in order.
std::vector<std::string> linesWith(const std::string& text, std::string_view part) {
  // A line counts if the text occurs anywhere in it, not just at its start, so callers pick a part
  // that tells their lines from similar ones.
  std::vector<std::string> found;
  for (const auto& line : linesOf(text))
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

// Reads the registrations from the machine's own files rather than asking the tool, so the check
// does not depend on what the tool reports.
std::vector<std::string> registeredBundles(const TestMachine& machine) {
  auto registered = platform::hosted::conventions::readRegistrations(machine.files());
  // A failed read throws and so fails the test. An empty list instead would let the checks that a
  // bundle has no registration pass without having looked.
  if (!registered) throw std::runtime_error(registered.error().localizedDescription());
  return std::move(registered).value();
}

// Every test gets a fresh machine with two users and the tool's bundle, but no product copies.
// Tests that need copies call installCopies() first; until then editors_ is empty and viewer_ is
// an empty string, so indexing editors_ would be out of bounds.
class ToolCommandLineTest : public ::testing::Test {
 protected:
  ToolCommandLineTest() : machine_(MachineOptions{.users = {{"alice"}, {"bob"}}}) {
    layToolBundle(machine_);
  }

  // Two editor copies of two tracks and a viewer copy, as the README's demo
  // lays them.
  void installCopies() {
    // The order matters: the tests expect the KX copy as editors_[0] to be listed and removed
    // before the Trunk copy as editors_[1], with the viewer after both.
    editors_ = {machine_.installQuillar({.track = "KX", .version = "21.001.20145"}),
                machine_.installQuillar({.track = "Trunk", .version = "24.002.20191"})};
    viewer_ = machine_.installPerusa({.track = "KX", .version = "21.001.20145"});
  }

  TestMachine machine_;
  std::vector<std::string> editors_;
  std::string viewer_;
};

// Nothing installed is done: a second removal on a clean Mac must not fail.
TEST_F(ToolCommandLineTest, HelpUsageErrorsAndNothingFoundEndAsTheHelpSays) {
  // Each row is one command line with its expected exit status: 2 for a command the tool cannot
  // act on, 0 for help, the version and a product that is not installed.
  const struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    const char* saysOnOutput;  // none: nothing to check
    const char* saysOnError;
  } cases[] = {
      {{"--help"}, 0, "Exit status:", nullptr},
      {{}, 2, nullptr, "There is no display to open the window on"},
      {{"--cli", "--remove", "--quillar", "--exclude"},
       2,
       nullptr,
       "--exclude needs the path of a copy"},
      {{"--cli", "--list"}, 2, nullptr, "Choose the product: --quillar, --perusa, or --all"},
      {{"--cli", "--list", "--quillar", "--perusa"},
       0,
       nullptr,
       "The selected product is not found installed on this machine."},
      {{"--cli", "--remove", "--perusa", "--yes"},
       0,
       nullptr,
       "The selected product is not found installed on this machine."},
      {{"--version"}, 0, "QuilCleanerTool 2.0 (build 2.0)\n", nullptr},
  };
  for (const Case& test : cases) {
    // All rows share one machine. That works because no copy is installed, so even the --remove
    // row leaves nothing behind for the next one.
    const ToolRun run = runTool(machine_, test.arguments);
    const std::string line = ::testing::PrintToString(test.arguments);
    EXPECT_EQ(run.exitStatus, test.exitStatus) << line;
    // The null check has to come first, as HasSubstr would build a string from the pointer.
    if (test.saysOnOutput) {
      EXPECT_THAT(run.standardOutput, HasSubstr(test.saysOnOutput)) << line;
    }
    if (test.saysOnError) {
      EXPECT_THAT(run.standardError, HasSubstr(test.saysOnError)) << line;
    }
  }
  // Checked once after all rows: even --remove with --yes must not install the helper when there
  // is no copy to remove.
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

TEST_F(ToolCommandLineTest, RemoveYesRunsTheWholeExchangeAndMovesTheLog) {
  installCopies();
  // Without this folder the log would stay at kSharedLog and the checks on the moved log below
  // would fail.
  machine_.makeFolder("/var/root/Library/Logs/Korvath");
  const auto start = std::chrono::steady_clock::now();
  // A session rather than runTool, because the system log is looked up further down by the tool's
  // process id.
  ToolSession session(machine_, {"--cli", "--remove", "--quillar", "--perusa", "--yes"});
  const ToolRun run = session.finish();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
  // "Process" matches both "Processing" and "Processed", so three copies give four lines: one as
  // each copy begins and one when all are through.
  EXPECT_THAT(linesWith(run.standardOutput, "Process"),
              ElementsAre("Processing (1/3)...", "Processing (2/3)...", "Processing (3/3)...",
                          "Processed (3/3)"));
  // The colon and space keep out the steps at the end of the run, such as "Removing the
  // helper...", which begin with the same word.
  EXPECT_THAT(linesWith(run.standardOutput, "Removing: "),
              ElementsAre("Removing: " + editors_[0] + "...", "Removing: " + editors_[1] + "...",
                          "Removing: " + viewer_ + "..."));
  const auto lines = linesOf(run.standardOutput);
  const auto done = std::find(lines.begin(), lines.end(), "Done!");
  // Both assertions guard the dereference of done + 1 below: the line must exist and must not be
  // the last.
  ASSERT_NE(done, lines.end());
  ASSERT_NE(done + 1, lines.end());
  EXPECT_EQ(*(done + 1), "All selected applications were removed succssfully.");
  EXPECT_GE(took, 2.0) << "the request goes 2 s after the bless";
  // After the last copy, the end of the run step by step: no copy stays,
  // so the leftovers of each person go, the first and the last of the
  // three entries of /Users named at least.
  const auto lastCopy = std::find(lines.begin(), lines.end(), "Removing: " + viewer_ + "...");
  const auto processed = std::find(lines.begin(), lines.end(), "Processed (3/3)");
  // Also guards the range below: if the viewer's line were missing, lastCopy would be the end
  // iterator and lastCopy + 1 would be invalid.
  ASSERT_LT(lastCopy, processed);
  // Takes the lines strictly between the two markers, leaving out both the viewer's own line and
  // "Processed (3/3)".
  const std::vector<std::string> steps(lastCopy + 1, processed);
  // Five is the least that can hold what follows: two opening steps, the first and last entries of
  // /Users, and the helper's removal. It also makes steps[1] valid.
  ASSERT_GE(steps.size(), 5u);
  EXPECT_EQ(steps.front(), "Looking for the copy that keeps the shared components...");
  EXPECT_EQ(steps[1], "Removing the shared folders that no copy needs any more...");
  EXPECT_THAT(steps, AllOf(::testing::Contains("Cleaning up after each person: 1 of 3 (Shared)..."),
                           ::testing::Contains("Cleaning up after each person: 3 of 3 (bob)...")));
  EXPECT_EQ(steps.back(), "Removing the helper...");

  // The tool authorized, blessed and sent; the helper removed itself.
  EXPECT_THAT(
      systemLogOf(machine_, session.processId()),
      AllOf(::testing::Contains("Job is available! Waiting for the RemoverTool to quit."),
            ::testing::Contains("Successfully sent the uninstall app path to RemoverTool...")));
  EXPECT_FALSE(machine_.exists(kHelperTool));

  // What the tool reports as removed or still installed is what the disk says.
  bool anyStays = false;
  // The disk decides which heading to look for. The search for the path starts at that heading, so
  // the earlier "Removing: " progress lines cannot satisfy it.
  for (const auto& copy : {editors_[0], editors_[1], viewer_}) {
    anyStays = anyStays || machine_.exists(copy);
    const char* heading = machine_.exists(copy) ? "Still installed:" : "Removed:";
    const auto from = run.standardOutput.find(heading);
    ASSERT_NE(from, std::string::npos) << heading;
    EXPECT_NE(run.standardOutput.find("  " + copy + "\n", from), std::string::npos) << copy;
  }
  if (anyStays) {
    EXPECT_THAT(run.standardOutput, HasSubstr(" still installed; the helper's lines"));
  }
  // Together with the next check this shows a move, not a copy: the shared file is gone and root's
  // file holds the helper's lines.
  EXPECT_FALSE(machine_.exists(kSharedLog));
  EXPECT_THAT(machine_.readFile(kRootsLog),
              HasSubstr("CleanerHelper: Cleaner AppPath = /Applications/QuilCleanerTool.app"));
  EXPECT_THAT(run.standardOutput, HasSubstr(std::string("Log: ") + kRootsLog + "\n"));

  // The two products differ here. The editors' registrations must be gone, while the viewer's is
  // expected to remain exactly once although the viewer was in the same request.
  const auto registered = registeredBundles(machine_);
  for (const auto& editor : editors_)
    EXPECT_EQ(std::count(registered.begin(), registered.end(), editor), 0) << editor;
  EXPECT_EQ(std::count(registered.begin(), registered.end(), viewer_), 1);
}

TEST_F(ToolCommandLineTest, AnExcludedCopyStaysOutOfTheRequestAndALogWithoutAFolderStays) {
  installCopies();
  // The path is given with a trailing slash but reported without one below, so the tool must match
  // a copy either way.
  const ToolRun run = runTool(machine_, {"--cli", "--remove", "--quillar", "--perusa", "--yes",
                                         "--exclude", editors_[1] + "/"});
  EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
  EXPECT_THAT(linesWith(run.standardOutput, "Removing: "),
              ElementsAre("Removing: " + editors_[0] + "...", "Removing: " + viewer_ + "..."));
  EXPECT_THAT(run.standardOutput, HasSubstr("Kept, as --exclude asks:\n  " + editors_[1] + "\n"));
  EXPECT_TRUE(machine_.exists(editors_[1]));
  // This test makes no log folder for root, so the log stays where it was written and the output
  // says why.
  EXPECT_TRUE(machine_.exists(kSharedLog));
  EXPECT_THAT(run.standardOutput,
              HasSubstr(std::string("Log: ") + kSharedLog +
                        " (not moved: there is no folder /var/root/Library/Logs/Korvath)"));
}

TEST_F(ToolCommandLineTest, DecliningOrAnUnknownExclusionRemovesNothing) {
  installCopies();
  // The input "2" picks Cancel from the numbered question, which appears because --yes is not
  // given. Exit status 4 stands for a canceled run, here and when the input ends without an
  // answer.
  const ToolRun declined = runTool(machine_, {"--cli", "--remove", "--perusa"}, "2\n");
  EXPECT_EQ(declined.exitStatus, 4);
  EXPECT_THAT(
      declined.standardOutput,
      HasSubstr(
          "Are you sure you want to remove the listed applications?\n  1. OK\n  2. Cancel\n"));
  EXPECT_THAT(declined.standardError, HasSubstr("Nothing was removed."));

  const ToolRun noAnswer = runTool(machine_, {"--cli", "--remove", "--perusa"});
  EXPECT_EQ(noAnswer.exitStatus, 4) << "the end of the input cancels";

  // An exclusion that matches no copy is a usage error, status 2, even with --yes: a mistyped path
  // must not lead to removing the copy it was meant to keep.
  const ToolRun unknown = runTool(
      machine_, {"--cli", "--remove", "--perusa", "--yes", "--exclude", "/Applications/X.app"});
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_THAT(unknown.standardError,
              HasSubstr("--exclude “/Applications/X.app” is none of the copies"));
  // Covers all three runs above, as any one of them could have left the helper or its log behind.
  EXPECT_FALSE(machine_.exists(kHelperTool));
  EXPECT_FALSE(machine_.exists(kSharedLog)) << "no helper ran";
}

TEST_F(ToolCommandLineTest, ARefusedAuthorizationFailsTheRunWithNothingInstalled) {
  using platform::hosted::conventions::AuthorizationRule;
  installCopies();
  // Denial and cancellation end differently: 6 for a refused right, and 4 for a canceled one, the
  // same status as declining the tool's own question.
  const struct {
    AuthorizationRule rule;
    int exitStatus;
    const char* explanation;
  } cases[] = {
      {AuthorizationRule::Deny, 6, "The right to install the helper was denied (status -60005)."},
      {AuthorizationRule::Cancel, 4, "The authorization was canceled (status -60006)."},
  };
  for (const auto& [rule, exitStatus, explanation] : cases) {
    // The rule is set anew for each case on the same machine. The cases do not disturb each other,
    // since neither run gets as far as installing anything.
    machine_.setAuthorizationRule("com.apple.ServiceManagement.blesshelper", rule);
    const ToolRun run = runTool(machine_, {"--cli", "--remove", "--perusa", "--yes"});
    EXPECT_EQ(run.exitStatus, exitStatus);
    EXPECT_THAT(run.standardOutput, HasSubstr(std::string("An error occured in the uninstall "
                                                          "process.\n") +
                                              explanation + "\n"));
    EXPECT_FALSE(machine_.exists(kHelperTool));
    EXPECT_FALSE(machine_.exists(kSharedLog)) << "no helper ran";
  }
}

TEST_F(ToolCommandLineTest, AnEditedHelperInTheBundleIsRefusedAndTheRunFails) {
  installCopies();
  // The edit has to follow the constructor, which lays the bundle; one changed byte in the helper
  // is enough for it to be refused.
  editOneByte(machine_.host(std::string(kToolBundle) + "/" + kHelperInBundle));
  const ToolRun run = runTool(machine_, {"--cli", "--remove", "--perusa", "--yes"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_THAT(run.standardOutput, HasSubstr("An error occured in the uninstall process.\n"
                                            "The helper could not be started or given the request: "
                                            "The helper “"));
  EXPECT_FALSE(machine_.exists(kHelperTool));
  EXPECT_TRUE(machine_.exists(viewer_));
}

// The person answers at the terminal: "OK" looks again about a second later,
// "Cancel" ends the run; once the copy is closed, "OK" goes on to remove.
TEST_F(ToolCommandLineTest, ARunningCopyHoldsTheRemovalUntilItIsClosedOrThePersonGivesUp) {
  installCopies();
  {
    // The inner block ends this application and session before the second half starts its own on
    // the same copy.
    RunningApplication running(machine_, viewer_);
    ToolSession session(machine_, {"--cli", "--remove", "--perusa", "--yes"});
    ASSERT_TRUE(session.waitForOutput(kViewerRunning)) << session.output();
    // Taken before the answer is typed, so the measured time includes the tool's whole pause. The
    // bound of 900 ms leaves some slack below the second it waits.
    const auto first = std::chrono::steady_clock::now();
    session.type("1");
    ASSERT_TRUE(session.waitForOutput(kViewerRunning, 2)) << session.output();
    EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(900));
    session.type("2");
    const ToolRun run = session.finish();
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_FALSE(machine_.exists(kSharedLog)) << "no helper ran";
  }
  auto running = std::make_unique<RunningApplication>(machine_, viewer_);
  ToolSession session(machine_, {"--cli", "--remove", "--perusa", "--yes"});
  ASSERT_TRUE(session.waitForOutput(kViewerRunning)) << session.output();
  // Must come before the answer: "OK" makes the tool look again, and a copy still running would
  // bring the same message back.
  running->quit();
  session.type("1");
  const ToolRun run = session.finish();
  EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
  EXPECT_THAT(run.standardOutput, HasSubstr("Processing (1/1)...\nRemoving: " + viewer_ + "...\n"));
}

// An item of the viewer copy that root cannot remove: the helper reports
// done, its log records the item, and the run ends with failures.
TEST_F(ToolCommandLineTest, AnItemTheHelperCouldNotRemoveEndsTheRunWithFailures) {
  installCopies();
  const std::string stuck = viewer_ + "/Contents/Info.plist";
  // Kept until the end of the test, so the second run, with --json, meets the same obstacle and
  // ends the same way.
  const ImmutableItem immutable(machine_.host(stuck));
  ASSERT_EQ(immutable.failure(), "");

  const ToolRun run = runTool(machine_, {"--cli", "--remove", "--perusa", "--yes"});
  EXPECT_EQ(run.exitStatus, 5) << run.standardOutput << run.standardError;
  EXPECT_THAT(run.standardOutput,
              HasSubstr("Done!\nThe removal has finished, but not everything could be removed.\n"));
  // Matched letter for letter, so this text has to follow the tool's success line; any other
  // wording would pass whatever the tool printed.
  EXPECT_THAT(run.standardOutput, Not(HasSubstr("removed succssfully")));
  EXPECT_THAT(run.standardOutput, HasSubstr("could not be removed:\n"));
  EXPECT_THAT(run.standardOutput, HasSubstr("Still installed:\n  " + viewer_ + "\n"));

  // The viewer is still installed after the first run, so this run finds it again and fails alike,
  // now reporting in JSON.
  const ToolRun json = runTool(machine_, {"--cli", "--remove", "--perusa", "--yes", "--json"});
  EXPECT_EQ(json.exitStatus, 5);
  EXPECT_THAT(json.standardOutput, HasSubstr("\"exitStatus\": 5"));
  EXPECT_THAT(json.standardOutput, HasSubstr("\"code\": \"done-with-failures\""));
  EXPECT_THAT(json.standardOutput, Not(HasSubstr("Processing"))) << "one document, nothing else";
  // The steps of the run's end go where a person sees them.
  EXPECT_THAT(json.standardOutput, Not(HasSubstr("Removing the helper...")));
  // With --json the steps move to standard error, which leaves standard output as a single
  // document that a program can parse.
  EXPECT_THAT(linesWith(json.standardError, "..."),
              AllOf(::testing::Contains("Looking for the copy that keeps the shared components..."),
                    ::testing::Contains("Removing the helper...")));
}

TEST_F(ToolCommandLineTest, ListPrintsOnePathALineEditorCopiesFirst) {
  installCopies();
  // The flags name the viewer first while the expected list starts with the editors, so the order
  // cannot come from the command line.
  const ToolRun run = runTool(machine_, {"--cli", "--list", "--perusa", "--quillar"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_THAT(linesOf(run.standardOutput),
              ContainerEq(std::vector<std::string>{editors_[0], editors_[1], viewer_}));
  const ToolRun json = runTool(machine_, {"--cli", "--list", "--perusa", "--json"});
  EXPECT_EQ(json.exitStatus, 0);
  EXPECT_THAT(json.standardOutput, HasSubstr("\"path\": \"" + viewer_ + "\""));
  EXPECT_THAT(json.standardOutput, Not(HasSubstr(editors_[0])));
}

}  // namespace
}  // namespace quiltest
