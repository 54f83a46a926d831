// The helper launcher on a test machine: the tool's bundle as the build lays
// it out, a helper that starts and ends without a word (so that the test
// plays the helper's port), lsregister replaced by a recorder, and the waits
// counted on a clock whose slices pass at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"
#include "protocol/CleanerRequest.h"
#include "simulator/testing/test_machine.h"
#include "tests/tool/stepping_clock.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The tests compare these log lines as whole strings and in order, so a change to the controller's
// wording has to be made here too.
constexpr const char* kJobAvailable = "Job is available! Waiting for the RemoverTool to quit.";
constexpr const char* kSent = "Successfully sent the uninstall app path to RemoverTool...";
constexpr const char* kNotSent = "Error: Couldn't send the uninstall app path to RemoverTool...";

struct ReceivedRequest {
  double at;  // on the test's clock
  std::string text;
  std::optional<platform::AuthorizationExternalForm> proof;
  // Whether the proof held, for the helper's right and the sender, as it came.
  bool proofHeld;
};

class CleanerControllerTest : public ::testing::Test {
 protected:
  CleanerControllerTest() : machine_(MachineOptions{.trustTestSigning = true}), clock_(loop()) {
    layToolBundle(machine_, QUIET_HELPER);
    // The recorder names its output after the program it was started as, so standing at
    // lsregister's path it writes the file that lsregisterRuns() reads.
    machine_.installExecutable(ARGUMENT_RECORDER, std::string(kLsregisterPath));
    // The flag is a global of the process and outlives a test. Left true by an earlier one, it
    // would make the next test skip its waits.
    gDidGetDoneNotificationFromHelper = false;
  }

  platform::RunLoop& loop() const { return machine_.services().runLoop; }

  // The test takes the helper's part on its port.
  void openHelperPort() {
    auto port = machine_.services().messagePorts.createLocal(
        cleaner::kRequestPortName,
        [this](std::int32_t id, const std::optional<std::string>& data,
               const platform::MessageSender& sender) {
          if (id != cleaner::kRequestMessageId || !data) return;
          const bool held =
              sender.authorization &&
              machine_.services()
                  .authorization
                  .checkExternalForm(*sender.authorization, cleaner::kRemoveRight,
                                     {sender.processId, sender.userId})
                  .ok();
          requests_.push_back({clock_.elapsed(), *data, sender.authorization, held});
        },
        loop());
    ASSERT_TRUE(port.ok()) << port.error().localizedDescription();
    port_ = std::move(port).value();
  }

  // Makes the rows in the order of the paths given, and a new controller on each call, so a test
  // may call it repeatedly on one machine. The flag, the log and the clock carry over between such
  // calls.
  int removeApps(const std::vector<std::string>& quillar, const std::vector<std::string>& perusa) {
    std::vector<ConfirmationRow> quillarRows, perusaRows;
    for (const auto& path : quillar) quillarRows.push_back(MakeConfirmationRow(path));
    for (const auto& path : perusa) perusaRows.push_back(MakeConfirmationRow(path));
    CleanerController controller(machine_.services(), kToolBundle, clock_);
    return controller.removeApps(quillarRows, perusaRows);
  }

  std::vector<std::string> lsregisterRuns() const {
    // The recorder creates its file on the first run, so a missing file means that lsregister was
    // never started.
    return machine_.exists("/private/tmp/lsregister-runs")
               ? linesOf(machine_.readFile("/private/tmp/lsregister-runs"))
               : std::vector<std::string>();
  }

  bool helperInstalled() const {
    return machine_.exists("/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper");
  }

  // The order matters: clock_ is constructed from loop(), which reads machine_, so machine_ has to
  // be declared first.
  TestMachine machine_;
  SteppingClock clock_;
  std::unique_ptr<platform::LocalMessagePort> port_;
  std::vector<ReceivedRequest> requests_;
};

// The text on the wire stays what it always was, however the lists were
// filled: the editor copies, the viewer copies, the tool's bundle, in that
// order, and nothing after it.
TEST_F(CleanerControllerTest, TheRequestTextOnTheWireIsPinned) {
  openHelperPort();
  clock_.at(3.0, [] { gDidGetDoneNotificationFromHelper = true; });
  cleaner::CleanerRequest request;
  request.pathsOf(products::kPerusa).push_back("/Users/bob/.Trash/Korvath Perusa 2.app");
  request.pathsOf(products::kQuillar).push_back("/Applications/Korvath Quillar Pro.app");
  request.pathsOf(products::kPerusa).push_back("/Applications/Korvath Perusa.app");
  request.cleanerAppPath = "/elsewhere/Other.app";
  CleanerController controller(machine_.services(), kToolBundle, clock_);

  EXPECT_EQ(controller.removeCopies(request), 0);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].text,
            "/Applications/Korvath Quillar Pro.app;"
            "/Users/bob/.Trash/Korvath Perusa 2.app,/Applications/Korvath Perusa.app;"
            "/Applications/QuilCleanerTool.app");
}

TEST_F(CleanerControllerTest, SendsTwoSecondsAfterTheBlessAndEndsWithinASliceOfDone) {
  openHelperPort();
  // The helper reports done 30 s after the request.
  clock_.at(32.0, [] { gDidGetDoneNotificationFromHelper = true; });

  EXPECT_EQ(
      removeApps({"/Applications/A/Quillar.app", "/Volumes/X/B.app"}, {"/Applications/P.app"}), 0);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].text, "/Applications/A/Quillar.app,/Volumes/X/B.app;/Applications/P.app;" +
                                   std::string(kToolBundle));
  EXPECT_NEAR(requests_[0].at, 2.0, 1e-6);
  EXPECT_TRUE(requests_[0].proofHeld);
  // Destroyed once the run is over.
  EXPECT_FALSE(machine_.services()
                   .authorization
                   .checkExternalForm(*requests_[0].proof, cleaner::kRemoveRight,
                                      {::getpid(), ::getuid()})
                   .ok());
  EXPECT_GE(clock_.elapsed(), 32.0);
  EXPECT_LE(clock_.elapsed(), 32.2 + 1e-6);
  EXPECT_TRUE(helperInstalled());
  EXPECT_THAT(systemLogOf(machine_), ElementsAre(kJobAvailable, kSent));
  // The editor copies leave launch services in row order, the viewer's stay.
  EXPECT_THAT(lsregisterRuns(),
              ElementsAre("-u /Applications/A/Quillar.app", "-u /Volumes/X/B.app"));
}

// A copy the helper could not remove keeps its registration, so that the
// next run still finds it.
TEST_F(CleanerControllerTest, ACopyStillOnDiskAfterDoneStaysRegistered) {
  // Of the three copies named below only this one exists on the machine. The other two were never
  // created, so they count as removed.
  ASSERT_TRUE(machine_.files().createDirectories("/Applications/B/Quillar.app/Contents", 0755));
  openHelperPort();
  clock_.at(3.0, [] { gDidGetDoneNotificationFromHelper = true; });
  EXPECT_EQ(
      removeApps({"/Applications/A/Quillar.app", "/Applications/B/Quillar.app", "/Volumes/X/C.app"},
                 {}),
      0);
  EXPECT_THAT(lsregisterRuns(),
              ElementsAre("-u /Applications/A/Quillar.app", "-u /Volumes/X/C.app"));
  // The copy that stays does not turn the result into a failure: the status is still 0, and this
  // log line is the only sign of it.
  EXPECT_THAT(systemLogOf(machine_),
              ElementsAre(kJobAvailable, kSent,
                          "Not unregistering [/Applications/B/Quillar.app] from the "
                          "launch-services database: it is still installed"));
}

TEST_F(CleanerControllerTest, OnlyViewerRowsBeginTheRequestWithASemicolonAndUnregisterNothing) {
  openHelperPort();
  clock_.at(3.0, [] { gDidGetDoneNotificationFromHelper = true; });
  EXPECT_EQ(removeApps({}, {"/Applications/P.app", "/Users/alice/.Trash/Korvath Perusa.app"}), 0);
  ASSERT_EQ(requests_.size(), 1u);
  // The empty editor list still leaves its semicolon, so the viewer paths remain the second field.
  EXPECT_EQ(requests_[0].text, ";/Applications/P.app,/Users/alice/.Trash/Korvath Perusa.app;" +
                                   std::string(kToolBundle));
  EXPECT_THAT(lsregisterRuns(), IsEmpty());
}

TEST_F(CleanerControllerTest, AHelperThatNeverAnswersGivesUpAfterTheWholeWait) {
  openHelperPort();
  // Nothing sets the flag here, so the wait runs to its limit although the request itself was
  // delivered.
  EXPECT_EQ(removeApps({"/Applications/A/Quillar.app"}, {}), kHelperDidNotFinish);
  EXPECT_EQ(requests_.size(), 1u);
  // 2 s before the request, 900 s after it, in slices of 0.2 s.
  EXPECT_NEAR(clock_.elapsed(), 902.0, 1e-6);
  EXPECT_EQ(clock_.slices(), 10 + 4500);
  EXPECT_THAT(systemLogOf(machine_), ElementsAre(kJobAvailable, kSent));
  EXPECT_THAT(lsregisterRuns(), IsEmpty()) << "the copies stay registered";
}

TEST_F(CleanerControllerTest, WithoutTheHelpersPortTheRequestFailsAfterAPauseOfFourSeconds) {
  // The port was never opened, so the send fails. The 4 s pause follows the usual 2 s, and the
  // long wait for done is never entered.
  EXPECT_EQ(removeApps({"/Applications/A/Quillar.app"}, {}), kHelperLaunchFailed);
  EXPECT_NEAR(clock_.elapsed(), 2.0 + 4.0, 1e-6);
  EXPECT_THAT(systemLogOf(machine_), ElementsAre(kJobAvailable, kNotSent));
  EXPECT_THAT(lsregisterRuns(), IsEmpty());
}

TEST_F(CleanerControllerTest, ADoneFlagSetBeforeTheCallSkipsEveryWait) {
  openHelperPort();
  gDidGetDoneNotificationFromHelper = true;
  EXPECT_EQ(removeApps({"/Applications/A/Quillar.app"}, {"/Applications/P.app"}), 0);
  EXPECT_EQ(clock_.slices(), 0);
  // The flag cuts the waits short but not the work: the request is still sent and the editor copy
  // still unregistered.
  EXPECT_EQ(requests_.size(), 1u);
  EXPECT_THAT(lsregisterRuns(), ElementsAre("-u /Applications/A/Quillar.app"));
}

// Either right: the one to install the helper, or the helper's own, which
// proves the request.
TEST_F(CleanerControllerTest, ARefusedAuthorizationComesBackUnchangedWithNothingInstalled) {
  using platform::hosted::conventions::AuthorizationRule;
  openHelperPort();
  const struct Case {
    std::string_view right;
    AuthorizationRule rule;
    int status;
  } cases[] = {{kBlessHelperRight, AuthorizationRule::Deny, -60005},
               {kBlessHelperRight, AuthorizationRule::Cancel, -60006},
               {cleaner::kRemoveRight, AuthorizationRule::Deny, -60005},
               {cleaner::kRemoveRight, AuthorizationRule::Cancel, -60006}};
  for (const Case& test : cases) {
    for (const std::string_view right : {kBlessHelperRight, cleaner::kRemoveRight})
      machine_.setAuthorizationRule(right, right == test.right ? test.rule : AuthorizationRule::Allow);
    EXPECT_EQ(removeApps({"/Applications/A/Quillar.app"}, {}), test.status);
  }
  EXPECT_THAT(systemLogOf(machine_), ElementsAre("Error in AuthorizationCreate, status: -60005",
                                                 "Error in AuthorizationCreate, status: -60006",
                                                 "Error in AuthorizationCreate, status: -60005",
                                                 "Error in AuthorizationCreate, status: -60006"));
  EXPECT_FALSE(helperInstalled());
  EXPECT_THAT(requests_, IsEmpty());
  EXPECT_THAT(lsregisterRuns(), IsEmpty());
  EXPECT_EQ(clock_.slices(), 0);
}

TEST_F(CleanerControllerTest, AnEditedHelperIsNotBlessedAndNothingIsSent) {
  openHelperPort();
  // The edit is made in the bundle's copy of the helper, before the bless that has to refuse it.
  editOneByte(machine_.host(std::string(kToolBundle) + "/" + kHelperInBundle));
  // The status is the same as for a request that could not be sent; only the log tells the two
  // failures apart.
  EXPECT_EQ(removeApps({"/Applications/A/Quillar.app"}, {}), kHelperLaunchFailed);
  const auto log = systemLogOf(machine_);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Something went wrong!");
  EXPECT_THAT(log[1], StartsWith("Failed to submit the job to launchd. Error is The helper “"));
  EXPECT_FALSE(helperInstalled());
  EXPECT_THAT(requests_, IsEmpty());
  EXPECT_EQ(clock_.slices(), 0);
}

// With the run loop's own clock: the wait serves the loop all along and
// ends within one slice of the done flag.
TEST_F(CleanerControllerTest, TheRealWaitKeepsTheLoopTurningAndEndsWithinASliceOfDone) {
  using Clock = platform::RunLoop::Clock;
  std::vector<Clock::time_point> ticks;
  const auto ticker =
      loop().addTimer(std::chrono::milliseconds(20), true, [&] { ticks.push_back(Clock::now()); });
  Clock::time_point doneAt;
  loop().addTimer(std::chrono::milliseconds(700), false, [&] {
    doneAt = Clock::now();
    gDidGetDoneNotificationFromHelper = true;
  });
  const auto waitClock = platform::makeRunLoopWaitClock(loop());
  CleanerController controller(machine_.services(), kToolBundle, *waitClock);
  const auto start = Clock::now();
  controller.waitTillTimeout(10.0);
  const auto end = Clock::now();
  loop().removeSource(ticker);

  EXPECT_GT(doneAt, start);
  EXPECT_LT(end - doneAt, std::chrono::milliseconds(200) + std::chrono::milliseconds(30));
  ASSERT_GE(ticks.size(), 10u);
  Clock::duration longestGap{};
  for (std::size_t i = 1; i < ticks.size(); ++i)
    longestGap = std::max(longestGap, ticks[i] - ticks[i - 1]);
  EXPECT_LT(longestGap, std::chrono::milliseconds(200)) << "the wait held up the loop";
}

// A turn of the loop that takes longer than its slice (a flood of
// notifications being read) does not stretch the wait: it ends at its date.
TEST_F(CleanerControllerTest, AWaitEndsAtItsDateHoweverLongATurnTakes) {
  // Each turn costs half a second on this clock, whatever it was given.
  class SlowTurns final : public platform::WaitClock {
   public:
    TimePoint now() const override { return now_; }
    void runLoopUntil(TimePoint) override {
      now_ += std::chrono::milliseconds(500);
      ++turns;
    }
    int turns = 0;

   private:
    TimePoint now_{};
  } clock;
  CleanerController controller(machine_.services(), kToolBundle, clock);
  controller.waitTillTimeout(kDelayBeforeSending);
  EXPECT_EQ(clock.turns, 4);
  EXPECT_EQ(clock.now(), platform::WaitClock::TimePoint{} + std::chrono::seconds(2));
}

// Found together or alone, each product's copies are the ones a request may
// name: what its filter refuses is left out, one line for each product.
TEST_F(CleanerControllerTest, CopiesFoundTogetherAreFilteredAsEachProductAlone) {
  using installer::FoundCopy;
  constexpr std::string_view kEditor = "com.korvath.Quillar.Pro";
  constexpr std::string_view kViewer = "com.korvath.Perusa";
  const std::string editor = machine_.installQuillar({.track = "KX", .version = "21.0.1"});
  const std::string viewer =
      machine_.installPerusa({.track = "KX", .version = "21.0.1", .trashedBy = "alice"});
  // Found by their names, neither a copy.
  machine_.writeFile("/Users/alice/.Trash/Korvath Perusa 2.app", "");
  machine_.makeFolder("/Users/sam/.Trash/Korvath Quillar.app");
  const std::map<std::string_view, std::pair<std::vector<FoundCopy>, std::string>> expected = {
      {kEditor,
       {{{editor, true, false}},
        "Left out 1 of the items found as copies of com.korvath.Quillar.Pro, the first "
        "[/Users/sam/.Trash/Korvath Quillar.app]: not a copy of com.korvath.Quillar.Pro"}},
      {kViewer,
       {{{viewer, true, true}},
        "Left out 1 of the items found as copies of com.korvath.Perusa, the first "
        "[/Users/alice/.Trash/Korvath Perusa 2.app]: not an application folder"}},
  };
  CleanerController controller(machine_.services(), kToolBundle, clock_);
  const std::vector<std::vector<std::string_view>> asked = {
      {kEditor}, {kViewer}, {kEditor, kViewer}, {kViewer, kEditor}};
  for (const auto& identifiers : asked) {
    const std::size_t logged = systemLogOf(machine_).size();
    const auto together = controller.findInstalledCopies(identifiers);
    ASSERT_TRUE(together.ok()) << together.error().localizedDescription();
    ASSERT_EQ(together->size(), identifiers.size());
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
      EXPECT_EQ((*together)[i], expected.at(identifiers[i]).first) << identifiers[i];
      lines.push_back(expected.at(identifiers[i]).second);
    }
    const std::vector<std::string> log = systemLogOf(machine_);
    EXPECT_EQ(
        std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end()),
        lines);
  }
}

}  // namespace
}  // namespace quiltest
