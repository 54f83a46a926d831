// The progress page as the helper's notifications drive it, and who may
// send them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/HelperProgress.h"
#include "simulator/testing/test_machine.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every change of the page, as "processing: ...", "removing: ...",
// "bar: <level>" and "step: ...".
class RecordedPage final : public ProgressPage {
 public:
  void setProcessingLabel(const std::string& text) override {
    changes.push_back("processing: " + text);
  }
  void setRemovingLabel(const std::string& text) override {
    changes.push_back("removing: " + text);
  }
  void setProgressBar(double level) override {
    // Drops the fraction, so a level of 33.3 would be recorded as "bar: 33"; to_string of the
    // double itself would write "50.000000".
    changes.push_back("bar: " + std::to_string(static_cast<int>(level)));
  }
  void setStepLabel(const std::string& text) override { changes.push_back("step: " + text); }
  // One list for all four setters, so the tests see the order of changes across the labels and the
  // bar, not just the last value of each.
  std::vector<std::string> changes;
};

platform::Notification progress(const char* appPath) {
  return {"ProgressNotification", "4711", platform::plist::Dictionary{{"appPath", appPath}}, {}};
}

// A ProgressNotification announces a copy that is starting, so the first leaves the bar alone. The
// second means that one of two copies is finished, hence 50, and 100 comes only after the done
// notification.
TEST(HelperProgressTest, TheBarCountsFinishedCopiesAndTheLabelsNameTheOneUnderWay) {
  RecordedPage page;
  HelperProgress helper(2, page, EnglishTexts());
  // The flag is global and outlives each test, so a value left by an earlier one would break the
  // check before the done notification.
  gDidGetDoneNotificationFromHelper = false;
  helper.helperNotificationCallback(progress("/Applications/A.app"));
  // A name the page does not know must change nothing: the list below still holds only the two
  // labels of the first copy.
  helper.helperNotificationCallback({"SomethingElse", "4711", std::nullopt, {}});
  EXPECT_THAT(page.changes, ElementsAre("processing: Processing (1/2)...",
                                        "removing: Removing: /Applications/A.app..."));
  helper.helperNotificationCallback(progress("/Applications/B.app"));
  EXPECT_FALSE(gDidGetDoneNotificationFromHelper);
  helper.helperNotificationCallback({"DoneNotification", "4711", std::nullopt, {}});
  EXPECT_TRUE(gDidGetDoneNotificationFromHelper);
  // The empty step among the last changes clears the line under the bar.
  helper.showProcessed();
  EXPECT_THAT(
      page.changes,
      ElementsAre("processing: Processing (1/2)...", "removing: Removing: /Applications/A.app...",
                  "bar: 50", "processing: Processing (2/2)...",
                  "removing: Removing: /Applications/B.app...", "bar: 100",
                  "processing: Processed (2/2)", "removing: Done!", "bar: 100", "step: "));
}

// Always carries a dictionary, if only an empty one; the case without any is built by hand at the
// end of the next test.
platform::Notification step(platform::plist::Dictionary info) {
  return {"StepNotification", "4711", std::move(info), {}};
}

// After the last copy: each step on the line under the bar, the bar and
// the two lines as the last copy left them; what is no step, nowhere.
TEST(HelperProgressTest, TheStepsOfTheRunsEndShowUnderTheBarAndNothingElseMoves) {
  const struct Case {
    // What a step needs beside its name differs: a hand-over has a component and an appPath, a
    // clean-up a user, an index and a count. An index past the count, 301 of 300, counts as no
    // step.
    platform::plist::Dictionary info;
    const char* shown;  // none: the page does not change
  } cases[] = {
      {{{"step", "choosingOwner"}}, "Looking for the copy that keeps the shared components..."},
      {{{"step", "handOver"}, {"component", "browserPlugins"}, {"appPath", "/Applications/P.app"}},
       "Handing the browser plug-ins over to /Applications/P.app..."},
      {{{"step", "handOver"}, {"component", "powerPointAddIn"}, {"appPath", "/Q.app"}},
       "Handing the PowerPoint add-in over to /Q.app..."},
      {{{"step", "sharedLeftovers"}}, "Removing the shared folders that no copy needs any more..."},
      {{{"step", "personCleanUp"}, {"user", "alice"}, {"index", 3}, {"count", 300}},
       "Cleaning up after each person: 3 of 300 (alice)..."},
      {{{"step", "selfRemoval"}}, "Removing the helper..."},
      {{{"step", "personCleanUp"}, {"user", "alice"}, {"index", 301}, {"count", 300}}, nullptr},
      {{{"step", "somethingNew"}}, nullptr},
      {{}, nullptr},
  };
  for (const Case& test : cases) {
    RecordedPage page;
    HelperProgress helper(1, page, EnglishTexts());
    helper.helperNotificationCallback(progress("/Applications/A.app"));
    // Forgets the labels of the copy just announced, so that the list holds only what the step
    // changes. A list of exactly one entry then also proves that the bar and the two labels stayed
    // put.
    page.changes.clear();
    helper.helperNotificationCallback(step(test.info));
    if (test.shown) {
      EXPECT_THAT(page.changes, ElementsAre(std::string("step: ") + test.shown));
    } else {
      EXPECT_THAT(page.changes, IsEmpty()) << ::testing::PrintToString(page.changes);
    }
  }
  RecordedPage page;
  HelperProgress helper(1, page, EnglishTexts());
  helper.helperNotificationCallback({"StepNotification", "4711", std::nullopt, {}});
  EXPECT_THAT(page.changes, IsEmpty());
}

// Each row a sequence of senders seen by one observation, and which of them
// it takes for the helper's.
TEST(HelperProgressTest, TheHelperIsTheFirstProcessThatPostsAsRootAndOnlyIt) {
  TestMachine machine(MachineOptions{.users = {{"alice", 501}, {"bob", 502}}});
  using Sender = platform::NotificationSender;
  struct Case {
    const char* name;
    bool consoleUser;
    // The order matters: an answer depends on the senders before it. After process 4711 posted as
    // root, 4713 is refused although it is root too.
    std::vector<std::pair<Sender, bool>> seen;
  };
  const Case cases[] = {
      {"RootThenTheSameProcessAsTheConsoleUser",
       true,
       {{{4711, 0}, true}, {{4711, 501}, true}, {{4711, 0}, true}}},
      {"NobodyButRootBeforeTheHelper",
       true,
       {{{4712, 501}, false}, {{4713, 502}, false}, {{4711, 0}, true}}},
      {"NoOtherProcessAfterIt",
       true,
       {{{4711, 0}, true}, {{4712, 501}, false}, {{4713, 0}, false}}},
      {"ItsProcessIdAsAnotherUserIsNotIt", true, {{{4711, 0}, true}, {{4711, 502}, false}}},
      {"NobodyAtTheConsole", false, {{{4711, 0}, true}, {{4711, 501}, false}}},
  };
  for (const Case& test : cases) {
    // The rows share one machine, so each sets or clears the console user before its HelperSender
    // is made. That user decides the last row: 4711 as 501 is taken while alice is at the console,
    // and refused when nobody is.
    if (test.consoleUser)
      machine.setConsoleUser("alice");
    else
      machine.clearConsoleUser();
    // A new one for each row, since it remembers the first process that posted as root.
    HelperSender helper(machine.services());
    for (const auto& [sender, taken] : test.seen)
      EXPECT_EQ(helper.accepts(sender), taken)
          << test.name << ": " << sender.processId << " as " << sender.userId;
  }
}

// Posted by real processes of the machine's users, as the system reports
// who posted: what does not come from the helper is neither delivered nor a
// line each, only counted once the observation ends. The user at the
// console posts too, from a process that is not the helper.
TEST(HelperProgressTest, WhatOthersPostIsIgnoredAndCountedInOneLine) {
  if (::geteuid() != 0) GTEST_SKIP() << "posting as the machine's users needs root";
  TestMachine machine(MachineOptions{.users = {{"alice", 501}, {"bob", 502}}});
  machine.installExecutable(NOTIFICATION_POSTER, "/usr/local/bin/notification-poster");
  // Declared before the observation, whose callback holds a reference to it, so that it is
  // destroyed after it.
  std::vector<std::string> heard;
  auto observed = HelperNotifications::observe(
      machine.services(),
      [&](const platform::Notification& notification) { heard.push_back(notification.name); });
  ASSERT_TRUE(observed.ok()) << observed.error().localizedDescription();
  // As root when `user` is none.
  const auto post = [&](std::vector<std::string> steps, const char* user) {
    const auto posted =
        machine.run("/usr/local/bin/notification-poster", std::move(steps),
                    {.userName = user ? std::optional<std::string>(user) : std::nullopt});
    // Inside a lambda, ASSERT leaves only the lambda: after a failed post the test itself goes on.
    ASSERT_EQ(posted.exitStatus, 0) << posted.standardError;
  };
  // Both post before any process has posted as root, so there is no helper yet to take them for.
  // Two users with two notifications each make the first 4 ignored.
  for (const char* user : {"bob", "alice"})
    post({"ProgressNotification=/Applications/A.app", "DoneNotification"}, user);
  const auto alice = machine.user("alice");
  // One process throughout: its first notification, as root, makes it the helper, and the two
  // after the drop come from the same process as alice, so they are still heard.
  post({"ProgressNotification=/Applications/A.app",
        "drop=" + std::to_string(alice.uid) + ":" + std::to_string(alice.gid), "StepNotification",
        "DoneNotification"},
       nullptr);
  // The same user from a new process, which is the fifth to be ignored.
  post({"DoneNotification"}, "alice");
  platform::RunLoop& loop = machine.services().runLoop;
  // A deadline, so that a lost notification fails the comparison below instead of hanging the
  // test.
  const auto end = platform::RunLoop::Clock::now() + std::chrono::seconds(3);
  while (heard.size() < 3 && platform::RunLoop::Clock::now() < end) loop.runOnce(end);
  // Goes on after the third has arrived, so that alice's last one can reach the observer, to be
  // counted or, if wrongly let through, to show up in `heard`.
  loop.runUntil(platform::RunLoop::Clock::now() + std::chrono::milliseconds(200));

  EXPECT_THAT(heard, ElementsAre("ProgressNotification", "StepNotification", "DoneNotification"));
  EXPECT_THAT(systemLogOf(machine), IsEmpty());
  // Ends the observation, which is what writes the count; the check before it shows that no line
  // was written until then.
  observed->reset();
  EXPECT_THAT(systemLogOf(machine),
              ElementsAre("Ignored 5 notifications from processes other than the helper"));
}

}  // namespace
}  // namespace quiltest
