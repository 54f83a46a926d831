// The served run's copy-removal loop with a product it was not written
// for: a remover of a third product plugs in through the same interface as
// the editor's and the viewer's, and the loop takes, trusts, times and
// announces its copies the same way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cleaner-helper/service/CopyRemovalLoop.h"
#include "cleaner-helper/service/HelperActions.h"
#include "cleaner-helper/service/HelperLog.h"
#include "cleaner-helper/service/HelperNotifications.h"
#include "cleaner-helper/service/ProductRemover.h"
#include "cleaner-helper/service/ServedRun.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr std::string_view kThird = "com.example.Third";
const std::string kFirst = "/Applications/Third.app";
const std::string kSecond = "/Applications/Third Beta.app";
// Lies in a user's home and is made sam's in SetUp, unlike the two copies in /Applications.
const std::string kSams = "/Users/sam/Applications/Third.app";

// Only notes what the loop asks of it and deletes nothing. A copy that vanishes in these tests was
// therefore removed by the loop's side and not by the remover.
class ThirdProductRemoval final : public ProductRemover {
 public:
  std::string_view bundleIdentifier() const override { return kThird; }
  std::optional<std::string> trackOf(const std::string&) override { return std::nullopt; }
  void remove(const std::string& appPath) override { calls.push_back("remove " + appPath); }
  void collect() override { calls.push_back("collect"); }

  std::vector<std::string> calls;
};

class CopyRemovalLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the copy of another user needs root";
    for (const std::string& app : {kFirst, kSecond, kSams}) layCopy(app, kThird);
    layCopy("/Applications/Other.app", "com.example.Other");
    const auto sam = machine.user("sam");
    for (const auto& item : fs::recursive_directory_iterator(machine.host(kSams)))
      ASSERT_EQ(::lchown(item.path().c_str(), sam.uid, sam.gid), 0);
    // The iterator yields what lies below the folder but not the folder itself, so the bundle's
    // own folder is given to sam separately.
    ASSERT_EQ(::lchown(machine.host(kSams).c_str(), sam.uid, sam.gid), 0);
  }

  // An Info.plist with nothing but the identifier is enough for a folder to count as a copy of a
  // product here.
  void layCopy(const std::string& app, std::string_view identifier) {
    machine.writeFile(app + "/Contents/Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleIdentifier</key><string>" +
                          std::string(identifier) + "</string></dict></plist>\n");
  }

  // The requested copies taken and removed; answers the shared log.
  std::string serve(const std::vector<std::string>& requested, RunDeadline deadline) {
    HelperLog log(machine.services());
    HelperActions actions(machine.services(), log);
    HelperNotifications notifications(machine.services());
    ServedRun run(machine.services(), actions, "/Applications/QuilCleanerTool.app", {}, deadline);
    CopyRemovalLoop loop(run, notifications);
    // The copies are first sorted out of the request and then removed, both steps with the same
    // remover. Its calls stay in the fixture for the case to check.
    loop.removeCopies(loop.takenCopies(requested, third), third);
    return machine.readFile("/private/tmp/QuilCleanerTool.log");
  }

  quiltest::TestMachine machine;
  ThirdProductRemoval third;
};

// Four paths go in and two copies are removed. Other.app has a different identifier, and the
// second mention of kFirst is dropped; each of the two gets a line in the log. The order of the
// calls shows that collecting follows each copy and is not saved up for the end.
TEST_F(CopyRemovalLoopTest, TakesEachCopyOfTheProductOnceAndCollectsAfterEach) {
  const std::string log = serve({kFirst, "/Applications/Other.app", kSecond, kFirst}, {});

  EXPECT_THAT(third.calls, ElementsAre("remove " + kFirst, "collect", "remove " + kSecond,
                                       "collect"));
  EXPECT_THAT(log, HasSubstr("CleanerHelper: Skipped [/Applications/Other.app]: not a copy of "
                             "com.example.Third"));
  EXPECT_THAT(log, HasSubstr("CleanerHelper: Skipped [" + kFirst + "]: named before"));
}

// The bundle goes although "remove" never reached the remover, while "collect" still did: a copy
// of sam's must not steer what the remover deletes elsewhere.
TEST_F(CopyRemovalLoopTest, ACopyRootDoesNotTrustLosesOnlyItsBundleAndIsStillCollected) {
  const std::string log = serve({kSams}, {});

  EXPECT_THAT(third.calls, ElementsAre("collect"));
  EXPECT_FALSE(machine.exists(kSams));
  EXPECT_THAT(log, HasSubstr("CleanerHelper: Removing only the bundle of [" + kSams + "]: "));
}

TEST_F(CopyRemovalLoopTest, NoCopyIsRemovedOnceTheRunsTimeIsUp) {
  // A deadline one second in the past, so the time is up before the first copy. The copy stays,
  // the remover isn't called at all, and the log gives the reason.
  const std::string log =
      serve({kFirst}, machine.services().clock.now() - std::chrono::seconds(1));

  EXPECT_THAT(third.calls, IsEmpty());
  EXPECT_TRUE(machine.exists(kFirst));
  EXPECT_THAT(log, HasSubstr("CleanerHelper: Skipped [" + kFirst + "]: the run's 600 seconds were "
                             "up"));
}

}  // namespace
