// How the helper removes an editor copy: with the copy's own remover tool
// when it is there, the maker's, and removes the copy; with the uninstall
// sequence otherwise.
#include <signal.h>

#include <filesystem>

#include "cleaner-helper/service/EditorCopyRemoval.h"
#include "protocol/EditorInstallation.h"
#include "tests/helper/editor_removal_fixture.h"
#include "tests/support/services_with.h"

namespace {

using quiltest::EditorRemovalTest;
using quiltest::kCleanerTool;
using simulator::ProductCopySpec;
using simulator::RemoverToolSpec;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Removes installed editor copies on a simulated machine and checks three separate traces: the
// lines logged, the recorded runs of the copy's tool, and the log file that the uninstall sequence
// leaves. A table covers the ordinary outcomes, from a tool that does its work to one that is
// absent, fails or leaves the copy in place. The single tests after it cover tools that must not
// run, cannot start or never end. In the cases that check the copy itself, it has to be gone at
// the end, whichever way was taken.
constexpr const char* kInMacOS = "Contents/MacOS/RemoverTool";
constexpr const char* kInLaunchServices =
    "Contents/Library/LaunchServices/com.korvath.Quillar.RemoverTool";
// Expected only where the tool was never started. When it ran and failed, the sequence follows
// without this line, so those cases do not list it.
constexpr const char* kGoingToRemove =
    "CleanerHelper: Going to remove Quillar using QuilCleanerTool.";

// The remover is a member because the removal object is a temporary: its context has to be
// readable after `remove` returns, for `sequenceRan`. Lines pile up over several calls, so a test
// that removes more than once clears them first.
class EditorCopyRemovalTest : public EditorRemovalTest {
 protected:
  EditorCopyRemovalTest() : remover(machine.services()) {}

  // `services` replaces the machine's services for the removal alone. The remover was built with
  // the machine's own and keeps to them, so a test clock passed here does not reach the sequence
  // through it.
  void remove(const std::string& app, int majorVersion,
              const platform::Services* services = nullptr) {
    EditorCopyRemoval(services ? *services : machine.services(), remover, kCleanerTool, {},
                      [this](std::string_view line) { lines.emplace_back(line); })
        .remove(app, majorVersion);
  }
  // The uninstall sequence leaves its log behind.
  bool sequenceRan() const { return !remover.context().log().filePath.empty(); }
  // The line that opens every removal, so a test's own expectations begin at `lines[1]`.
  static std::string start(const std::string& app) {
    return "CleanerHelper: Start removing Quillar app at [" + app + "]";
  }

  TFRemoverTool remover;
  std::vector<std::string> lines;
};

// One copy with the outcome expected of its removal. `majorVersion` is handed to the removal
// separately from the version in `copy`, so a case can pair "11.0" with -1, the value for a
// version that could not be read.
struct DispatchCase {
  const char* name;
  ProductCopySpec copy;
  int majorVersion;
  // Where the tool is looked for last, inside the copy.
  const char* toolPlace;
  // The lines after the start line, `%tool%` standing for the tool's path.
  std::vector<std::string> lines;
  // Both flags are true when the tool ran but did not finish the job: the sequence then has to
  // remove what is left.
  bool toolRuns;
  bool sequenceRuns;
  friend void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.name; }
};

class Dispatch : public EditorCopyRemovalTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, RunsTheCopysToolAndFallsBackToTheSequence) {
  const DispatchCase& c = GetParam();
  const std::string app = machine.installQuillar(c.copy);
  const std::string tool = app + "/" + c.toolPlace;

  remove(app, c.majorVersion);

  // The tool's path depends on where the copy was installed, so the expected lines are completed
  // only now.
  std::vector<std::string> expected = {start(app)};
  for (const std::string& line : c.lines)
    expected.push_back(platform::replacingOccurrences(line, "%tool%", tool));
  EXPECT_THAT(lines, ElementsAreArray(expected));
  const auto runs = runsOf("RemoverTool");
  EXPECT_EQ(runs.size(), c.toolRuns ? 1u : 0u);
  // Guards the index: a wrong number of runs has been reported above, and the test still goes on
  // to its last checks.
  if (!runs.empty()) {
    EXPECT_THAT(runs[0].arguments, ElementsAre("Uninstall", app));
    EXPECT_EQ(runs[0].userId, ::geteuid()) << "as the helper: root";
  }
  EXPECT_EQ(sequenceRan(), c.sequenceRuns);
  EXPECT_FALSE(machine.exists(app)) << "the copy goes either way";
}

// Nothing lies at the `Contents/MacOS` place in this copy, so the tool is found only if the second
// place is tried as well.
const RemoverToolSpec kInLaunchServicesOnly{.place = RemoverToolSpec::Place::LaunchServices};

// Major version 11 leads to `Contents/Support`, the others here to `Contents/Helpers`. Without a
// tool, the logged path is the LaunchServices one, the last place tried. An exit status of 3 is
// reported as reason 1, an ordinary exit, and a crash as reason 2. The last case logs nothing
// after the start line: the tool exits with 0, but the copy is still there, so the sequence has to
// run although no error was reported.
INSTANTIATE_TEST_SUITE_P(
    EditorCopies, Dispatch,
    testing::Values(
        DispatchCase{
            "Version11FromItsSupportFolder",
            {.version = "11.0.10", .removerTool = RemoverToolSpec{}},
            11,
            "Contents/Support/Quillar Uninstaller.app/Contents/MacOS/RemoverTool",
            {"CleanerHelper: Successfully removed Quillar app at [" +
             std::string("/Applications/Korvath Quillar XI Pro/Korvath Quillar Pro.app") + "]"},
            true,
            false},
        DispatchCase{
            "OnlyTheLaunchServicesCandidate",
            {.track = "KX", .version = "21.001.20145", .removerTool = kInLaunchServicesOnly},
            21,
            "Contents/Helpers/Quillar Uninstaller.app/"
            "Contents/Library/LaunchServices/com.korvath.Quillar.RemoverTool",
            {"CleanerHelper: Successfully removed Quillar app at [/Applications/Korvath "
             "Quillar KX/Korvath Quillar Pro.app]"},
            true,
            false},
        DispatchCase{"NoUninstaller",
                     {.track = "KX", .version = "21.001.20145"},
                     21,
                     "Contents/Helpers/Quillar Uninstaller.app/"
                     "Contents/Library/LaunchServices/com.korvath.Quillar.RemoverTool",
                     {"CleanerHelper: RemoverTool doesn't exist at [%tool%]", kGoingToRemove},
                     false,
                     true},
        // Read as no version 11: looked for among the helpers.
        DispatchCase{"TwoFieldVersionOf11",
                     {.version = "11.0", .removerTool = RemoverToolSpec{}},
                     -1,
                     "Contents/Helpers/Quillar Uninstaller.app/"
                     "Contents/Library/LaunchServices/com.korvath.Quillar.RemoverTool",
                     {"CleanerHelper: RemoverTool doesn't exist at [%tool%]", kGoingToRemove},
                     false,
                     true},
        DispatchCase{"ExitsWithThree",
                     {.track = "KX",
                      .version = "21.001.20145",
                      .removerTool = RemoverToolSpec{.behaviour = {.exitStatus = 3}}},
                     21,
                     "Contents/Helpers/Quillar Uninstaller.app/Contents/MacOS/RemoverTool",
                     {"CleanerHelper: Launch of RemoverTool [%tool%] terminated unexpectedly. "
                      "Termination Reason=[1]"},
                     true,
                     true},
        // Whatever the signal, the reason is 2, and the sequence runs.
        DispatchCase{"EndedByASignal",
                     {.track = "KX",
                      .version = "21.001.20145",
                      .removerTool = RemoverToolSpec{.behaviour = {.crashes = true}}},
                     21,
                     "Contents/Helpers/Quillar Uninstaller.app/Contents/MacOS/RemoverTool",
                     {"CleanerHelper: Launch of RemoverTool [%tool%] terminated unexpectedly. "
                      "Termination Reason=[2]"},
                     true,
                     true},
        DispatchCase{"ExitsWithZeroButTheCopyStays",
                     {.track = "KX",
                      .version = "21.001.20145",
                      .removerTool = RemoverToolSpec{.behaviour = {.removes = false}}},
                     21,
                     "Contents/Helpers/Quillar Uninstaller.app/Contents/MacOS/RemoverTool",
                     {},
                     true,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// A tool that is not the maker's is not run, as if it were not there.
TEST_F(EditorCopyRemovalTest, AToolThatIsNotTheMakersIsNotRun) {
  // Each round installs a new copy, because the round before removed its own.
  for (const Forgery forgery : kForgeries) {
    SCOPED_TRACE(signatureOf(forgery));
    lines.clear();
    const std::string app = machine.installQuillar(
        {.track = "KX", .version = "21.001.20145", .removerTool = RemoverToolSpec{}});
    const std::string tool = app + "/" + std::string(cleaner::kUninstallerApp) + "/" + kInMacOS;
    // Done after the install, so the file differs from a genuine tool only in its signature or in
    // one byte.
    forge(forgery, tool);

    remove(app, 21);

    // The start line, the refusal and the fallback. Asserted first, since the checks below index
    // into the lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "CleanerHelper: RemoverTool at [" + tool + "] is not run: The program “" +
                            tool + "” is not run because it " + signatureOf(forgery) +
                            ", and it must satisfy “identifier \"com.korvath.Quillar.RemoverTool\" "
                            "and anchor apple generic and certificate leaf[subject.CN] = "
                            "\"Developer ID Application: Korvath Inc. (T7Q4W2X9KP)\"”.");
    EXPECT_EQ(lines[2], kGoingToRemove);
    EXPECT_TRUE(sequenceRan());
    EXPECT_FALSE(machine.exists(app));
  }
  // Read after the loop, so it covers both kinds of forgery.
  EXPECT_TRUE(runsOf("RemoverTool").empty());
}

TEST_F(EditorCopyRemovalTest, AToolThatCannotBeStartedLeavesTheCopyToTheSequence) {
  const std::string app = machine.installQuillar(
      {.track = "KX", .version = "21.001.20145", .removerTool = RemoverToolSpec{}});
  const std::string tool = app + "/" + std::string(cleaner::kUninstallerApp) + "/" + kInMacOS;
  // The signature check has to pass here, so that the failure comes from the launch itself and not
  // from the refusal tested above.
  signAsTheMakers(tool, "com.korvath.Quillar.RemoverTool");

  remove(app, 21);

  ASSERT_EQ(lines.size(), 3u);
  // Only the beginning is compared: the text after the colon is the reason the launch gave.
  EXPECT_THAT(lines[1],
              testing::StartsWith("CleanerHelper: Could not launch RemoverTool [" + tool + "]: "));
  EXPECT_EQ(lines[2], kGoingToRemove);
  EXPECT_TRUE(sequenceRan());
  EXPECT_FALSE(machine.exists(app));
}

// Time passes by the services' clock, 20 s a reading: the shipped limit is
// reached within a few polls.
TEST_F(EditorCopyRemovalTest, AToolThatNeverEndsIsEndedAndTheSequenceRemovesTheCopy) {
  // At 20 s a reading, 15 steps cover the 300 s that the message below names, so the test does not
  // wait that long in real time.
  const quiltest::AdvancingClock clock(std::chrono::seconds(20));
  const platform::Services services = quiltest::withClock(machine.services(), clock);
  const std::string app =
      machine.installQuillar({.track = "KX",
                              .version = "21.001.20145",
                              .removerTool = RemoverToolSpec{.behaviour = {.neverEnds = true}}});
  const std::string tool = app + "/" + std::string(cleaner::kUninstallerApp) + "/" + kInMacOS;

  remove(app, 21, &services);

  // Exactly two lines: a tool that was ended counts as one that ran, so the fallback is not
  // announced.
  EXPECT_THAT(lines, ElementsAre(start(app), "CleanerHelper: RemoverTool [" + tool +
                                                 "] did not end within 300 seconds and was "
                                                 "ended"));
  const auto runs = runsOf("RemoverTool");
  ASSERT_EQ(runs.size(), 1u);
  // Signal 0 delivers nothing and only asks whether the process exists. A child that was killed
  // but not yet reaped would still answer 0, so this also requires that it was collected.
  EXPECT_NE(::kill(runs[0].processId, 0), 0) << "ended";
  EXPECT_TRUE(sequenceRan());
  EXPECT_FALSE(machine.exists(app));
}

// A copy in a user's trash: what the user planted there is never run as
// root, neither a link in the tool's place nor one on its way.
TEST_F(EditorCopyRemovalTest, NothingAUserPlantedInATrashCopyRuns) {
  skipUnlessRoot();
  // `GTEST_SKIP` inside the helper returns from the helper only. Without this line the body would
  // go on and fail at the change of owner.
  if (IsSkipped()) return;
  const auto alice = machine.user("alice");
  machine.makeFolder("/Users/alice/.Trash", 0700, "alice");
  // Clears the place first, as a link cannot be made over an existing file or folder. `lchown`
  // gives the link itself to alice, where `chown` would follow it and change the owner of the
  // genuine tool.
  const auto plant = [&](const std::string& link, const std::string& target) {
    std::filesystem::remove_all(machine.host(link));
    machine.makeLink(link, target);
    ASSERT_EQ(::lchown(machine.host(link).c_str(), alice.uid, alice.gid), 0);
  };
  // A genuine tool of the maker, for the links to point at.
  const std::string genuine = machine.installQuillar(
      {.track = "Beta", .version = "22.001.20001", .removerTool = RemoverToolSpec{}});
  const std::string genuineUninstaller = genuine + "/" + std::string(cleaner::kUninstallerApp);
  // `link` is relative to the trash copy. In the second case the tool's own path is no link, but a
  // folder above it leads into the genuine copy, so looking at the last part of the path alone
  // would miss it.
  const struct {
    const char* name;
    std::string link;
    std::string target;
  } cases[] = {
      {"the tool", std::string(cleaner::kUninstallerApp) + "/" + kInMacOS,
       genuineUninstaller + "/" + kInMacOS},
      {"a folder on its way", "Contents/Helpers", genuine + "/Contents/Helpers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    const std::string app = machine.installQuillar({.track = "KX",
                                                    .version = "21.001.20145",
                                                    .place = "/Users/alice/.Trash",
                                                    .removerTool = RemoverToolSpec{}});
    plant(app + "/" + c.link, c.target);

    remove(app, 21);

    // At least the start line and the refusal, so that `lines[1]` exists. What else is logged is
    // left open.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[1], HasSubstr("is not run: "));
    EXPECT_TRUE(sequenceRan());
    EXPECT_TRUE(machine.exists(genuine)) << "not removed by a tool run for the trash copy";
  }
  // Both links point at a genuine tool that would record its run, so an empty list shows that
  // neither was followed.
  EXPECT_TRUE(runsOf("RemoverTool").empty());
}

}  // namespace
