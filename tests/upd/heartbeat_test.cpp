// The heartbeat: the registry's age and path rules on a clock of the test's,
// a real broadcaster heard by a real observer, and the version switch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Common/UPD/Mac/src/UPDBroadcast.h"
#include "Common/UPD/Mac/src/UPDHeartbeat.h"
#include "simulator/testing/test_machine.h"
#include "tests/support/services_with.h"

namespace quiltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace plist = platform::plist;
using namespace std::chrono_literals;
using LoopTime = platform::RunLoop::TimePoint;

// The cast is needed because a time point plus a duration in floating-point seconds has another
// type than the loop's own time points. It cuts off what is finer than the loop's tick.
LoopTime after(LoopTime start, std::chrono::duration<double> by) {
  return start + std::chrono::duration_cast<platform::RunLoop::Duration>(by);
}

// Starts at the real time and then stands still until advance() moves it, so the age of a beat is
// exactly what a test makes it. localDate() gives one fixed date whatever moment is asked for, and
// does not follow advance().
class SettableClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return now_; }
  platform::CalendarDate localDate(std::chrono::system_clock::time_point) const override {
    return {2024, 1, 1, 0, 0, 0, 1};
  }
  void advance(std::chrono::duration<double> by) {
    now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
  }

 private:
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

// The host is the same in each beat; the product's path is what the tests vary and select by.
plist::Dictionary beatInfo(const std::string& productPath) {
  return {{"kUserInfoHostAppPath", "/Applications/Host.app"},
          {"kUserInfoHostDisplayName", "Host"},
          {"kUserInfoPerusaAppPath", productPath}};
}

// The sender goes in the notification's object, and it is what tells one broadcaster from another
// in the registry.
platform::Notification beat(const std::string& sender, const std::string& productPath) {
  return {"com.korvath.UPD.Heartbeat", sender, beatInfo(productPath), std::nullopt};
}

// The members are built in the order they are declared, and each needs those before it: the
// services take the machine's with the test's clock in place of its own, and the registry takes
// those services. Changing the order would hand on objects that are not built yet.
class HeartbeatRegistryTest : public ::testing::Test {
 protected:
  HeartbeatRegistryTest()
      : services_(withClock(machine_.services(), clock_)), heartbeat_(services_) {}

  // Without an argument the path is empty and the registry gives the senders of all products.
  // There is one path in the result for each sender, so equal paths can appear more than once.
  std::vector<std::string> productPathsBeating(const std::optional<std::string>& path = {}) {
    std::vector<std::string> paths;
    for (const auto& info : heartbeat_.getBeatingProcesses(path))
      paths.push_back(*info.at("kUserInfoPerusaAppPath").asString());
    return paths;
  }

  TestMachine machine_;
  SettableClock clock_;
  platform::Services services_;
  UPDHeartbeat heartbeat_;
};

TEST_F(HeartbeatRegistryTest, ASenderCountsWhileItsLastBeatIsYoungerThanOneSecond) {
  const struct Case {
    // The limit itself is out: a beat exactly 1.0 seconds old no longer counts, while one of 0.9
    // does.
    std::chrono::duration<double> age;
    bool counts;
  } cases[] = {{0s, true}, {0.9s, true}, {1.0s, false}, {1.5s, false}};
  for (const Case& test : cases) {
    // The clock is not set back between cases. The same sender beats again at the start of each
    // one, which replaces its earlier beat, so the age counts from here and the result stays at
    // one entry at most.
    heartbeat_.observe(beat("4711", "/Applications/Perusa.app"));
    clock_.advance(test.age);
    EXPECT_EQ(productPathsBeating().size(), test.counts ? 1u : 0u) << test.age.count();
  }
}

TEST_F(HeartbeatRegistryTest, APathSelectsTheSendersOfThatProductExactly) {
  heartbeat_.observe(beat("101", "/Applications/Perusa.app"));
  heartbeat_.observe(beat("102", "/Applications/Other/Perusa.app"));
  heartbeat_.observe(beat("103", "/Applications/Perusa.app"));
  EXPECT_THAT(productPathsBeating("/Applications/Perusa.app"),
              ElementsAre("/Applications/Perusa.app", "/Applications/Perusa.app"));
  // Paths are compared as they are written: a slash at the end makes another path, though it would
  // name the same bundle.
  EXPECT_THAT(productPathsBeating("/Applications/Perusa.app/"), IsEmpty());
  EXPECT_EQ(productPathsBeating().size(), 3u);
  // A later beat of a sender replaces its earlier one.
  heartbeat_.observe(beat("101", "/Applications/Other/Perusa.app"));
  // Sender 101 now beats for the other product, so of the two that matched before only 103 is
  // left.
  EXPECT_THAT(productPathsBeating("/Applications/Perusa.app"),
              ElementsAre("/Applications/Perusa.app"));
}

TEST_F(HeartbeatRegistryTest, NotificationsThatAreNoHeartbeatLeaveNoTrace) {
  plist::Dictionary withoutProduct = beatInfo("/Applications/Perusa.app");
  withoutProduct.erase("kUserInfoPerusaAppPath");
  // Each entry lacks one thing a heartbeat needs, in order: the sender, the user info, the right
  // name and the product's path. The rest of each is as it should be, so that one lack alone must
  // cause it to be ignored.
  const platform::Notification ignored[] = {
      {"com.korvath.UPD.Heartbeat", std::nullopt, beatInfo("/Applications/Perusa.app"), {}},
      {"com.korvath.UPD.Heartbeat", "1", std::nullopt, {}},
      {"com.korvath.UPD.Other", "2", beatInfo("/Applications/Perusa.app"), {}},
      {"com.korvath.UPD.Heartbeat", "3", withoutProduct, {}},
  };
  for (const auto& notification : ignored) heartbeat_.observe(notification);
  // No path is given, so an entry for any product would show. The clock has not moved since the
  // beats, so an empty result cannot come from their age.
  EXPECT_THAT(heartbeat_.getBeatingProcesses(std::nullopt), IsEmpty());
}

// The broadcaster runs in a program of its own, in a bundle that the beats
// name as their host; the test hears it through the machine's notifications.
TEST(HeartbeatBroadcastTest, BeatsFourTimesASecondUntilStoppedAndIsHeardMeanwhile) {
  TestMachine machine;
  const platform::Services& services = machine.services();
  platform::RunLoop& loop = services.runLoop;
  // No display name is set for this bundle here. The beats are expected to call it "Host App", its
  // folder's name without the extension.
  machine.installExecutable(HEARTBEAT_PROBE, "/Applications/Host App.app/Contents/MacOS/probe");
  UPDHeartbeat heartbeat(services);
  // Each notification is kept with the time it arrived on the loop's clock, since the rest of the
  // test measures from arrivals.
  std::vector<std::pair<platform::RunLoop::TimePoint, platform::Notification>> heard;
  auto observer = services.notifications.makeObserver(loop);
  ASSERT_TRUE(observer.ok());
  (*observer)->observe("com.korvath.UPD.Heartbeat", std::nullopt,
                       [&](const platform::Notification& notification) {
                         heard.emplace_back(platform::RunLoop::Clock::now(), notification);
                         // The registry is fed from the same callback as the list, so both have
                         // seen the same beats at each check below.
                         heartbeat.observe(notification);
                       });
  // The probe's arguments are the product's path and the seconds to broadcast. After those two
  // seconds it stops the broadcast and stays alive for one more.
  auto probe = services.processes.launch("/Applications/Host App.app/Contents/MacOS/probe",
                                         {"/Applications/Korvath Perusa.app", "2"});
  ASSERT_TRUE(probe.ok());
  // Turns the loop until the condition holds or the limit has passed. The condition is looked at
  // after each turn, so the caller must still check which of the two ended the wait.
  const auto until = [&](auto condition, std::chrono::duration<double> limit) {
    const auto end = platform::RunLoop::Clock::now() +
                     std::chrono::duration_cast<platform::RunLoop::Duration>(limit);
    while (!condition() && platform::RunLoop::Clock::now() < end) loop.runOnce(end);
  };
  until([&] { return !heard.empty(); }, 5s);
  ASSERT_FALSE(heard.empty()) << "no heartbeat came";
  // Times are counted from the first beat's arrival, not from the launch, so that a slow start of
  // the probe does not shift them.
  const auto first = heard.front().first;

  loop.runUntil(after(first, 1s));
  const std::size_t inOneSecond = heard.size();
  // Beats a quarter of a second apart give about five in this span, the first one included. The
  // limits leave room for timers that run early or late.
  EXPECT_GE(inOneSecond, 3u);
  EXPECT_LE(inOneSecond, 6u);
  const platform::Notification& one = heard.front().second;
  // The sender is the broadcasting process's identifier, written as a decimal number.
  EXPECT_EQ(one.object, std::to_string((*probe)->processId()));
  EXPECT_EQ(one.userInfo,
            (plist::Dictionary{{"kUserInfoHostAppPath", "/Applications/Host App.app"},
                               {"kUserInfoHostDisplayName", "Host App"},
                               {"kUserInfoPerusaAppPath", "/Applications/Korvath Perusa.app"}}));
  // Several beats have come by now, but they are all from one process, which counts once.
  EXPECT_EQ(heartbeat.getBeatingProcesses("/Applications/Korvath Perusa.app").size(), 1u);
  EXPECT_THAT(heartbeat.getBeatingProcesses("/Applications/Other.app"), IsEmpty());

  // Stopped after two seconds, the program lives on for one more.
  loop.runUntil(after(first, 2.4s));
  // The two seconds of broadcasting are over by 2.4 seconds after the first beat, so this count
  // should be final. At four a second about eight beats are due, and seven allows for one lost to
  // timing.
  const std::size_t whenStopped = heard.size();
  EXPECT_GE(whenStopped, 7u);
  // The probe lives until about three seconds after its start, so at 2.9 it should still be
  // running: the silence comes from the stop and not from the end of the process.
  loop.runUntil(after(first, 2.9s));
  EXPECT_EQ(heard.size(), whenStopped) << "beats after the broadcast was stopped";
  // Just over the one second for which a beat counts, measured from the last one heard, so the
  // sender must have dropped out of the registry by its age.
  loop.runUntil(after(heard.back().first, 1.05s));
  EXPECT_THAT(heartbeat.getBeatingProcesses("/Applications/Korvath Perusa.app"), IsEmpty());
  (void)(*probe)->wait();
}

// Who the beats name as the host: the browser that started its plug-in
// host, and otherwise the broadcasting application itself.
TEST(HeartbeatBroadcastTest, ThePluginHostNamesTheBrowserThatStartedIt) {
  constexpr const char* kBrowser = "/Applications/Safari.app";
  constexpr const char* kPluginHost = "/Applications/WebKit Plugin Host.app";
  constexpr const char* kProduct = "/Applications/Korvath Perusa.app";
  const struct Case {
    const char* name;
    const char* identifier;  // of the broadcasting bundle
    // When true, the browser's copy of the probe launches the plug-in host's copy and is its
    // parent; when false, the test launches it directly.
    bool startedByTheBrowser;
    const char* hostPath;
    const char* hostName;
  } cases[] = {
      {"PluginHostOfTheBrowser", "com.apple.WebKit.PluginProcess", true, kBrowser, "Safari"},
      {"PluginHostStartedByNoApplication", "com.apple.WebKit.PluginProcess", false, kPluginHost,
       "WebKit Plugin Host"},
      {"OtherApplicationOfTheBrowser", "com.apple.Preview", true, kPluginHost,
       "WebKit Plugin Host"},
  };
  // A machine for each case keeps the bundles and the notifications of one case away from the
  // next.
  for (const Case& test : cases) {
    TestMachine machine;
    const platform::Services& services = machine.services();
    const std::string browserProgram = std::string(kBrowser) + "/Contents/MacOS/probe";
    const std::string hostProgram = std::string(kPluginHost) + "/Contents/MacOS/probe";
    // The same probe lies in both bundles. The browser's copy only launches and waits; the plug-in
    // host's copy is the one that broadcasts.
    machine.installExecutable(HEARTBEAT_PROBE, browserProgram);
    machine.installExecutable(HEARTBEAT_PROBE, hostProgram);
    machine.writeFile(std::string(kBrowser) + "/Contents/Info.plist",
                      *plist::serialize(plist::Dictionary{{"CFBundleIdentifier", "com.apple.Safari"}},
                                        plist::Format::Xml));
    // The path and name of this bundle stay the same in all cases, and only its identifier
    // changes. The third case is started by the browser too, but under an identifier that is no
    // plug-in host's, so it must name itself.
    machine.writeFile(std::string(kPluginHost) + "/Contents/Info.plist",
                      *plist::serialize(plist::Dictionary{{"CFBundleIdentifier", test.identifier}},
                                        plist::Format::Xml));
    std::optional<platform::Notification> heard;
    auto observer = services.notifications.makeObserver(services.runLoop);
    ASSERT_TRUE(observer.ok());
    (*observer)->observe("com.korvath.UPD.Heartbeat", std::nullopt,
                         [&](const platform::Notification& notification) {
                           // The first beat is enough, as the test looks at what it says and not
                           // at how many come.
                           if (!heard) heard = notification;
                         });
    const std::vector<std::string> broadcast = {kProduct, "1"};
    // The launcher's form of the command line: the option, the program to start, and then that
    // program's own arguments, appended below. The browser's probe thus starts the other one with
    // the same product and duration as a direct launch does.
    std::vector<std::string> viaBrowser = {"--launch", hostProgram};
    viaBrowser.insert(viaBrowser.end(), broadcast.begin(), broadcast.end());
    auto started = test.startedByTheBrowser
                       ? services.processes.launch(browserProgram, viaBrowser)
                       : services.processes.launch(hostProgram, broadcast);
    ASSERT_TRUE(started.ok()) << test.name;
    const auto end = platform::RunLoop::Clock::now() + 5s;
    while (!heard && platform::RunLoop::Clock::now() < end) services.runLoop.runOnce(end);
    ASSERT_TRUE(heard) << test.name << ": no heartbeat came";
    EXPECT_EQ(heard->userInfo, (plist::Dictionary{{"kUserInfoHostAppPath", test.hostPath},
                                                  {"kUserInfoHostDisplayName", test.hostName},
                                                  {"kUserInfoPerusaAppPath", kProduct}}))
        << test.name;
    (void)(*started)->wait();
  }
}

// The versions must be compared as numbers, field by field: as text, "10.15" would sort before
// "10.9". A major version above 10 decides alone, so "14" is later though it has no second field,
// while "10" without one counts as before 10.9.
TEST(HeartbeatVersionSwitchTest, TheHeartbeatIsForSystemsBefore10_9AndUnreadableVersions) {
  TestMachine machine;
  const char* kVersionFile = "/System/Library/CoreServices/SystemVersion.plist";
  const struct Case {
    std::optional<std::string> productVersion;  // none: no file
    bool heartbeat;
  } cases[] = {
      {"10.8.5", true}, {"10.8", true}, {"10.9", false}, {"10.9.5", false},    {"10.15", false},
      {"11.2", false},  {"14", false},  {"10", true},    {std::nullopt, true},
  };
  for (const Case& test : cases) {
    // The file of the case before must go first, or the case without a version would read that
    // one. On the first pass, removing a file that is not there is no error.
    std::filesystem::remove(machine.host(kVersionFile));
    if (test.productVersion)
      machine.writeFile(
          kVersionFile,
          *plist::serialize(plist::Dictionary{{"ProductVersion", *test.productVersion}},
                            plist::Format::Xml));
    const auto fields = ReadOSVersionFields(machine.files());
    // The heartbeat is used when the system is not 10.9 or later. Without a file there are no
    // fields to compare, and that too must come out as not later.
    EXPECT_EQ(!UPDBroadcast::isMavericksOrHigher(fields), test.heartbeat)
        << test.productVersion.value_or("no file");
  }
  // A file that is there but cannot be parsed gives no fields at all, the same result that the
  // switch takes as a reason to use the heartbeat.
  machine.writeFile(kVersionFile, "not a property list");
  EXPECT_FALSE(ReadOSVersionFields(machine.files()).has_value());
}

}  // namespace
}  // namespace quiltest
