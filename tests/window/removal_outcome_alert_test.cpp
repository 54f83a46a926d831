// How a removal ends in the window: the success text only when everything
// went; when the helper reported done but something stayed, what stayed,
// named, with the log a click away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RemovalOutcomeAlert.h"

namespace {

using ::testing::ElementsAreArray;

constexpr const char* kSucceeded = "All selected applications were removed succssfully.";
constexpr const char* kFailed = "An error occured in the uninstall process.";
// Expected when the launcher status is 0 but a copy is still installed or an item failed.
constexpr const char* kNotEverything =
    "The removal has finished, but not everything could be removed.";

// The defaults describe a run in which everything went, so a case names only what differs from
// that.
struct RunEnd {
  std::vector<std::string> stillInstalled;
  std::vector<LoggedFailure> underACopy;
  std::vector<LoggedFailure> outsideEveryCopy;
  // Anything but 0 stands for a helper that did not report done, and then the failure message wins
  // over whatever stayed.
  int launcherStatus = 0;
  bool logWritten = true;
};

RemovalOutcome outcomeOf(const RunEnd& run) {
  RemovalOutcome outcome;
  outcome.status = run.launcherStatus;
  outcome.stillInstalled = run.stillInstalled;
  outcome.log.requestServed = true;
  // One copy is logged even when nothing failed under it, so the failures of a case split into
  // those under this copy and those outside it.
  outcome.log.copies.push_back({"/Applications/Q.app", {}});
  outcome.log.copies.back().items.failed = run.underACopy;
  outcome.log.others.failed = run.outsideEveryCopy;
  outcome.logWritten = run.logWritten;
  // Comes last because it judges the outcome from the fields filled in above; set earlier, it
  // would miss them.
  outcome.failure = FailureOf(outcome);
  return outcome;
}

TEST(RemovalOutcomeAlertTest, SaysWhatStayedAndNamesIt) {
  // The entries cover the forms a line can take: path and reason give "/Library/A (Operation not
  // permitted)", a path without a reason stands alone, and a reason without a path takes the
  // path's place.
  const std::vector<LoggedFailure> four = {{"/Library/A", "Operation not permitted"},
                                           {"/Library/B", ""},
                                           {"", "Exception: odd"},
                                           {"/Library/D", "busy"}};
  // At most five failed items are named, those under the copy first. Four and three make seven, so
  // two are summed up as "2 more items"; four and two make six, leaving "1 more item" in the
  // singular. Copies still installed have lines of their own and do not count towards the five.
  const struct Case {
    const char* name;
    RunEnd run;
    ExitStatus exitStatus;
    const char* message;
    std::string details;
    // Show Log is offered only with something left and a log written; without the log, the closing
    // sentence about it goes as well.
    std::vector<std::string> buttons;
  } cases[] = {
      {"everything went", {}, kExitDone, kSucceeded, "", {"OK"}},
      {"a copy stayed though the log says nothing",
       {.stillInstalled = {"/Applications/P.app"}},
       kExitDoneWithFailures,
       kNotEverything,
       "Still installed: /Applications/P.app\nThe log lists every item.",
       {"OK", "Show Log"}},
      {"seven items failed: five named, in the log's order",
       {.stillInstalled = {"/Applications/P.app"},
        .underACopy = four,
        .outsideEveryCopy = {{"/Library/E", ""}, {"/Library/F", ""}, {"/Library/G", ""}}},
       kExitDoneWithFailures,
       kNotEverything,
       "Still installed: /Applications/P.app\n"
       "Not removed: /Library/A (Operation not permitted)\n"
       "Not removed: /Library/B\n"
       "Not removed: Exception: odd\n"
       "Not removed: /Library/D (busy)\n"
       "Not removed: /Library/E\n"
       "and 2 more items not removed\n"
       "The log lists every item.",
       {"OK", "Show Log"}},
      {"six items failed and no log",
       {.underACopy = four,
        .outsideEveryCopy = {{"/Library/E", ""}, {"/Library/F", ""}},
        .logWritten = false},
       kExitDoneWithFailures,
       kNotEverything,
       "Not removed: /Library/A (Operation not permitted)\n"
       "Not removed: /Library/B\n"
       "Not removed: Exception: odd\n"
       "Not removed: /Library/D (busy)\n"
       "Not removed: /Library/E\n"
       "and 1 more item not removed",
       {"OK"}},
      {"the helper did not report done",
       {.stillInstalled = {"/Applications/P.app"}, .launcherStatus = -60031},
       kExitFailed,
       kFailed,
       "",
       {"OK"}},
  };
  for (const Case& test : cases) {
    const RemovalOutcome outcome = outcomeOf(test.run);
    // The exit status and the alert are checked from the same outcome, so what the process returns
    // and what the person reads cannot drift apart.
    EXPECT_EQ(outcome.exitStatus(), test.exitStatus) << test.name;
    const platform::Alert alert = RemovalOutcomeAlert(outcome, EnglishTexts());
    EXPECT_EQ(alert.messageText, test.message) << test.name;
    EXPECT_EQ(alert.informativeText, test.details) << test.name;
    EXPECT_THAT(alert.buttonTitles, ElementsAreArray(test.buttons)) << test.name;
  }
}

}  // namespace
