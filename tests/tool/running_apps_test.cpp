// The running check against applications that really run, with the alerts
// answered by the test, on the real run loop and its one-second timer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RunningApps.h"
#include "simulator/testing/test_machine.h"
#include "tests/upd/running_application.h"

namespace quiltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Clock = platform::RunLoop::Clock;
namespace plist = platform::plist;

constexpr const char* kEditor = "com.korvath.Quillar.Pro";
constexpr const char* kViewer = "com.korvath.Perusa";
// The return value counts the buttons in order from the first, and the alert's titles are "OK" and
// then "Cancel", so Cancel is one more than OK.
constexpr int kOK = platform::kAlertFirstButtonReturn;
constexpr int kCancel = platform::kAlertFirstButtonReturn + 1;

constexpr const char* kViewerRunning =
    "Korvath Quillar Perusa is running. Please close the application for all users and retry.";
constexpr const char* kManagerRunning =
    "Korvath Application Manager is running. Please close the application and retry.";

// Answers each alert as `answer` says, and notes when it came.
class ScriptedAlerts final : public platform::AlertPresenter {
 public:
  // The time sits beside each alert so that a test can measure the gap between two looks at the
  // running programs.
  struct Shown {
    platform::Alert alert;
    Clock::time_point at;
  };
  // The index that `answer` gets counts from zero: 0 is for the first alert this object is shown,
  // 1 for the second.
  explicit ScriptedAlerts(std::function<int(std::size_t index)> answer)
      : answer_(std::move(answer)) {}
  int runModal(const platform::Alert& alert) override {
    // The alert is noted before the answer is asked for, so `shown` already holds it and its index
    // is the size less one. The time is that of its coming, not of its answer.
    shown.push_back({alert, Clock::now()});
    return answer_(shown.size() - 1);
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& one : shown) texts.push_back(one.alert.messageText);
    return texts;
  }
  std::vector<Shown> shown;

 private:
  std::function<int(std::size_t)> answer_;
};

plist::Dictionary app(const char* identifier, const char* name, const char* version = "21.0.1") {
  return {{"CFBundleIdentifier", identifier}, {"CFBundleName", name}, {"CFBundleVersion", version}};
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The machine lasts for a whole test, while each check gets its own alerts and its own
// RunningApps, so a test can run several checks against the same programs.
class RunningAppsTest : public ::testing::Test {
 protected:
  // Whether the person gave up, and how long the check took.
  std::pair<bool, double> check(const char* identifier, ScriptedAlerts& alerts) {
    RunningApps running(machine_.services(), alerts, EnglishTexts());
    // Taken once the RunningApps exists, so the time measured is that of the check alone.
    const auto start = Clock::now();
    const bool gaveUp = running.checkAppRunning(identifier);
    return {gaveUp, secondsBetween(start, Clock::now())};
  }

  TestMachine machine_;
};

TEST_F(RunningAppsTest, NothingRunningEndsTheCheckAfterAboutASecondWithoutAnAlert) {
  // Cancel is the answer here so that an unexpected alert would end the check and show as
  // `gaveUp`, rather than being asked again after each OK.
  ScriptedAlerts alerts([](std::size_t) { return kCancel; });
  const auto [gaveUp, took] = check(kEditor, alerts);
  EXPECT_FALSE(gaveUp);
  // The limits allow for a one-second timer: a little early by rounding, or up to 0.6 seconds late
  // on a busy host.
  EXPECT_GE(took, 0.95);
  EXPECT_LT(took, 1.6);
  EXPECT_THAT(alerts.shown, IsEmpty());
}

TEST_F(RunningAppsTest, OKLooksAgainAboutASecondLaterAndCancelGivesUp) {
  const std::string viewer = machine_.installPerusa({.track = "KX", .version = "21.001.20145"});
  // Lives to the end of the test, so each look finds the viewer still running.
  RunningApplication running(machine_, viewer);
  // Alerts 0 and 1 are answered OK and alert 2 Cancel, which makes three alerts in all.
  ScriptedAlerts alerts([](std::size_t index) { return index < 2 ? kOK : kCancel; });
  const auto [gaveUp, took] = check(kViewer, alerts);
  EXPECT_TRUE(gaveUp);
  ASSERT_THAT(alerts.messages(), ElementsAre(kViewerRunning, kViewerRunning, kViewerRunning));
  for (const auto& shown : alerts.shown) {
    EXPECT_EQ(shown.alert.style, platform::AlertStyle::Critical);
    EXPECT_THAT(shown.alert.buttonTitles, ElementsAre("OK", "Cancel"));
    EXPECT_TRUE(shown.alert.informativeText.empty());
  }
  // Three alerts leave two gaps to measure, so the index starts at the second alert.
  for (std::size_t i = 1; i < alerts.shown.size(); ++i) {
    const double gap = secondsBetween(alerts.shown[i - 1].at, alerts.shown[i].at);
    EXPECT_GE(gap, 0.95) << i;
    EXPECT_LT(gap, 1.6) << i;
  }
  // The looks come about one, two and three seconds after the start. One more wait after Cancel
  // would bring the time to about four.
  EXPECT_LT(took, 4.0) << "Cancel ends the check at once";
}

TEST_F(RunningAppsTest, ClosingTheProgramAndAnsweringOKLetsTheCheckEnd) {
  auto manager = std::make_unique<RunningApplication>(
      machine_, "/Applications/Utilities/Manager.app",
      app("com.korvath.MgrApp", "Korvath Application Manager"));
  // The program quits before the answer is given, so the look that follows OK finds nothing and
  // ends the check without a second alert.
  ScriptedAlerts alerts([&](std::size_t) {
    manager->quit();
    return kOK;
  });
  const auto [gaveUp, took] = check(kEditor, alerts);
  EXPECT_FALSE(gaveUp);
  EXPECT_THAT(alerts.messages(), ElementsAre(kManagerRunning));
  // Two looks are needed, one that meets the manager and one that finds it gone, each about a
  // second after what came before it: about two seconds in all.
  EXPECT_GE(took, 1.9);
}

// What runs, and what the editor's and the viewer's check make of it; the
// viewer's passes the application manager and refinex over.
TEST_F(RunningAppsTest, EachRelatedProgramIsNamedByTheChecksThatCareAboutIt) {
  // Only the bundle's information is laid here; this copy is not started. The programs that run
  // are those of the cases below, one at a time.
  writeBundleInfo(machine_, "/Applications/Korvath Quillar KX/Korvath Quillar.app",
                  app(kEditor, "Korvath Quillar", "21.001.20145"));
  const struct Case {
    const char* what;
    const char* bundle;
    plist::Dictionary info;
    // Null here means the same as for the viewer: the editor's check passes the program over.
    const char* editorMessage;
    const char* viewerMessage;  // none: the viewer's check ends without an alert
  } cases[] = {
      {"an editor copy", "/Applications/Quillar.app", app(kEditor, "Quillar"),
       "Korvath Quillar is running. Please close the application for all users and retry.",
       nullptr},
      {"refinex", "/Applications/Korvath Quillar KX/Refinex.app",
       app("com.korvath.refinex", "Refinex", "15.1.0"),
       "Quillar Refinex is running. Please close the application for all users and retry.",
       nullptr},
      {"the application manager", "/Applications/Utilities/Manager.app",
       app("com.korvath.MgrApp", "Korvath Application Manager"), kManagerRunning, nullptr},
      {"a viewer copy", "/Applications/Quillar Perusa.app", app(kViewer, "Quillar Perusa"), nullptr,
       kViewerRunning},
  };
  for (const Case& test : cases) {
    // Declared inside the loop, so one program serves both checks of its case and is gone from
    // scope before the next case starts its own.
    RunningApplication running(machine_, test.bundle, test.info);
    // Both elements are pairs of the same type, which the braces need to form a list the loop can
    // walk. Each pairs a check with the message it should give, or null.
    for (const auto& [identifier, message] :
         {std::pair{kEditor, test.editorMessage}, std::pair{kViewer, test.viewerMessage}}) {
      // Cancel at the first alert keeps the list at one message, though the program goes on
      // running.
      ScriptedAlerts alerts([](std::size_t) { return kCancel; });
      const bool gaveUp = check(identifier, alerts).first;
      // With Cancel as the sole answer, giving up and having been shown an alert are the same
      // thing.
      EXPECT_EQ(gaveUp, message != nullptr) << test.what << " / " << identifier;
      if (message) {
        EXPECT_THAT(alerts.messages(), ElementsAre(message)) << test.what << " / " << identifier;
      } else {
        EXPECT_THAT(alerts.messages(), IsEmpty()) << test.what << " / " << identifier;
      }
    }
  }
}

TEST_F(RunningAppsTest, TheLoopKeepsTurningWhileTheCheckWaits) {
  platform::RunLoop& loop = machine_.services().runLoop;
  std::vector<Clock::time_point> ticks;
  // A repeating timer on the loop the check itself uses. It can tick only while that loop is
  // served, so a check that blocked the thread would show as a gap.
  const auto ticker =
      loop.addTimer(std::chrono::milliseconds(20), true, [&] { ticks.push_back(Clock::now()); });
  ScriptedAlerts alerts([](std::size_t) { return kCancel; });
  check(kViewer, alerts);
  // The timer's callback refers to `ticks`, a local, while the loop belongs to the machine and
  // outlives it, so the timer must go before the test returns.
  loop.removeSource(ticker);
  // With no viewer running the check lasts about a second, room for some fifty ticks of 20 ms.
  // Twenty are enough to judge the gaps by.
  ASSERT_GE(ticks.size(), 20u);
  Clock::duration longestGap{};
  for (std::size_t i = 1; i < ticks.size(); ++i)
    longestGap = std::max(longestGap, ticks[i] - ticks[i - 1]);
  // Ten periods of the ticker: wide enough for a slow host, yet far below the second that a
  // blocking wait would take.
  EXPECT_LT(longestGap, std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace quiltest
