// The real helper, loaded as the service manager loads it, serving (or not)
// the request of a stand-in tool; checked through the notifications a real
// observer receives, the shared log and the machine afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/service_management.h"
#include "tests/e2e/helper_run.h"

namespace quiltest {
namespace {

using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::IsEmpty;

constexpr const char* kCleaner = "/Applications/QuilCleanerTool.app";
constexpr const char* kNoRequestLine = "CleanerHelper: No app path received from CleanerTool...";
constexpr const char* kServedLine = "CleanerHelper: Cleaner AppPath = /Applications/QuilCleanerTool.app";

class HelperServiceTest : public ::testing::Test {
 protected:
  HelperServiceTest() : machine_(MachineOptions{.trustTestSigning = true}) {}

  HelperRun runWith(SenderKind kind, const std::vector<std::vector<std::string>>& senders) {
    installToolBundle(machine_, kind);
    return runHelper(machine_, kind, senders);
  }

  static std::vector<std::string> progressPaths(const HelperRun& run) {
    std::vector<std::string> paths;
    for (const auto& n : run.notifications) {
      if (n.name != "ProgressNotification") continue;
      const auto* info = n.userInfo ? &*n.userInfo : nullptr;
      const auto it = info ? info->find("appPath") : decltype(info->find(""))();
      paths.push_back(info && it != info->end() && it->second.isString() ? *it->second.asString()
                                                                        : "<no appPath>");
    }
    return paths;
  }

  static std::vector<std::string> names(const HelperRun& run) {
    std::vector<std::string> result;
    for (const auto& n : run.notifications) result.push_back(n.name);
    return result;
  }

  void expectHelperUninstalled() const {
    EXPECT_FALSE(machine_.exists("/Library/LaunchDaemons/com.korvath.Perusa.CleanerHelper.plist"));
    EXPECT_FALSE(machine_.exists("/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper"));
  }

  void expectDoneOnceFromTheHelper(const HelperRun& run) const {
    ASSERT_FALSE(run.notifications.empty());
    const auto& done = run.notifications.back();
    EXPECT_EQ(done.name, "DoneNotification");
    EXPECT_FALSE(done.userInfo.has_value());
    int count = 0;
    for (const auto& n : run.notifications) count += n.name == "DoneNotification";
    EXPECT_EQ(count, 1);
    // Every notification of a run carries the helper's process id as object.
    for (const auto& n : run.notifications) {
      EXPECT_EQ(n.object, std::to_string(run.helperProcessId)) << n.name;
    }
  }

  TestMachine machine_;
};

TEST_F(HelperServiceTest, TwoEditorPathsGiveTwoProgressNotificationsInOrder) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "2", "--quillar", "/Applications/Quillar.app", "--quillar",
                             "/Volumes/External Disk/Quillar KX.app", "--cleaner", kCleaner}});
  EXPECT_EQ(run.helperExitStatus, 0);
  EXPECT_THAT(progressPaths(run),
              ElementsAre("/Applications/Quillar.app", "/Volumes/External Disk/Quillar KX.app"));
  expectDoneOnceFromTheHelper(run);
  expectHelperUninstalled();

  const auto log = readSharedLog(machine_);
  EXPECT_THAT(log.messages, ElementsAre(kServedLine));
  EXPECT_EQ(log.raw.front(), '\n') << "a fresh log begins with an empty line";
  EXPECT_THAT(log.dates, Each(todayInLogPattern(machine_)));
}

TEST_F(HelperServiceTest, ViewerPathAndEmptyItemsAreAnnouncedOnceEach) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "2", "--raw", ",/Applications/Quillar.app,;/Applications/Perusa.app;" +
                                                          std::string(kCleaner)}});
  EXPECT_THAT(progressPaths(run), ElementsAre("/Applications/Quillar.app", "/Applications/Perusa.app"));
  expectDoneOnceFromTheHelper(run);
}

TEST_F(HelperServiceTest, BothListsEmptyIsServedWithoutProgress) {
  const auto run = runWith(SenderKind::SignedTool, {{"--delay", "2", "--cleaner", kCleaner}});
  EXPECT_THAT(names(run), ElementsAre("DoneNotification"));
  expectDoneOnceFromTheHelper(run);
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kServedLine));
  expectHelperUninstalled();
}

TEST_F(HelperServiceTest, APathWithACommaCountsAsTwoCopies) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "2", "--quillar", "/Applications/Odd,Name.app", "--cleaner", kCleaner}});
  EXPECT_THAT(progressPaths(run), ElementsAre("/Applications/Odd", "Name.app"));
}

TEST_F(HelperServiceTest, OtherMessageIdsLeaveThePendingRequestAlone) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "1.2", "--quillar", "/Applications/Quillar.app", "--cleaner", kCleaner},
                            {"--delay", "2", "--id", "99", "--raw", ";/Applications/Perusa.app;/Other.app"}});
  EXPECT_THAT(progressPaths(run), ElementsAre("/Applications/Quillar.app"));
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kServedLine));
}

TEST_F(HelperServiceTest, ALaterRequestInTheWindowReplacesAnEarlierOne) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "1", "--quillar", "/Applications/First.app", "--cleaner", kCleaner},
                            {"--delay", "2", "--perusa", "/Applications/Second.app", "--cleaner", kCleaner}});
  EXPECT_THAT(progressPaths(run), ElementsAre("/Applications/Second.app"));
}

TEST_F(HelperServiceTest, ARequestAfterTheWindowIsNotServed) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "3.5", "--quillar", "/Applications/Quillar.app", "--cleaner", kCleaner}});
  EXPECT_THAT(names(run), ElementsAre("DoneNotification"));
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kNoRequestLine));
  expectHelperUninstalled();
}

TEST_F(HelperServiceTest, NoRequestAtAll) {
  const auto run = runWith(SenderKind::SignedTool, {});
  EXPECT_EQ(run.helperExitStatus, 0);
  EXPECT_THAT(names(run), ElementsAre("DoneNotification"));
  expectDoneOnceFromTheHelper(run);
  const auto log = readSharedLog(machine_);
  EXPECT_EQ(log.raw, "\n" + log.dates.at(0) + " - " + kNoRequestLine);
  expectHelperUninstalled();
}

TEST_F(HelperServiceTest, UndecodableBytesDropThePendingRequest) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "1", "--quillar", "/Applications/Quillar.app", "--cleaner", kCleaner},
                            {"--delay", "2", "--raw", "\xff\xfe;;/T.app"}});
  EXPECT_THAT(names(run), ElementsAre("DoneNotification"));
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kNoRequestLine));
}

TEST_F(HelperServiceTest, ATextOfFewerThanThreeFieldsIsNoRequest) {
  const auto run = runWith(SenderKind::SignedTool, {{"--delay", "2", "--raw", "/Applications/Quillar.app"}});
  EXPECT_THAT(names(run), ElementsAre("DoneNotification"));
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kNoRequestLine));
}

// The service manager's check of the tool: a program in the tool's bundle
// that is not the signed tool cannot have the helper installed at all.
TEST_F(HelperServiceTest, AnUnsignedProgramInTheToolsBundleCannotBlessTheHelper) {
  installToolBundle(machine_, SenderKind::SignedTool);
  machine_.installExecutable(QUIL_UNSIGNED_SENDER, kToolExecutable);
  const auto session = simulator::runHelperSession(machine_.services(), kToolBundle, {});
  ASSERT_FALSE(session.ok());
  EXPECT_EQ(session.error().systemCode(),
            static_cast<int>(platform::BlessFailure::InvalidSignature));
  EXPECT_NE(session.error().localizedDescription().find(kToolExecutable), std::string::npos)
      << session.error().localizedDescription();
  expectHelperUninstalled();
}

// The sender check: only the signed tool is served; the same bytes from
// anything else are ignored like a message with another id.
class HelperSenderCheckTest : public HelperServiceTest,
                              public ::testing::WithParamInterface<SenderKind> {};

TEST_P(HelperSenderCheckTest, AnotherProgramSendingAWellFormedRequestIsNotServed) {
  machine_.writeFile("/Applications/Quillar.app/Contents/Info.plist", "<plist><dict/></plist>");
  const auto run = runWith(GetParam(), {{"--delay", "2", "--quillar", "/Applications/Quillar.app",
                                         "--cleaner", kCleaner}});
  EXPECT_THAT(run.launchExitStatuses, ElementsAre(0)) << "the port took the message";
  EXPECT_THAT(names(run), ElementsAre("DoneNotification"));
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kNoRequestLine));
  EXPECT_TRUE(machine_.exists("/Applications/Quillar.app/Contents/Info.plist"));
  expectHelperUninstalled();
}

INSTANTIATE_TEST_SUITE_P(Impostors, HelperSenderCheckTest,
                         ::testing::Values(SenderKind::UnsignedTool, SenderKind::EditedTool),
                         [](const auto& info) {
                           return info.param == SenderKind::UnsignedTool ? "BundleOnlyClaimsTheIdentifier"
                                                                         : "EditedCopyOfTheTool";
                         });

TEST_F(HelperServiceTest, UninstallLogsLeftInApplicationSupportAreFoldedIntoTheSharedLog) {
  machine_.writeFile("/Library/Application Support/Uninst-abcdef.log", "Removed /Library/x.\n");
  machine_.writeFile("/Library/Application Support/Korvath/Uninst-nested/old.log", "nested\n");
  machine_.writeFile("/Library/Application Support/Uninst-keep.txt", "kept");
  machine_.writeFile("/Library/Application Support/other.log", "kept");
  runWith(SenderKind::SignedTool, {{"--delay", "2", "--quillar", "/Applications/Quillar.app", "--cleaner", kCleaner}});

  const auto raw = machine_.readFile("/private/tmp/QuilCleanerTool.log");
  EXPECT_NE(raw.find(" - Removed /Library/x.\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find(" - nested\n"), std::string::npos) << raw;
  EXPECT_FALSE(machine_.exists("/Library/Application Support/Uninst-abcdef.log"));
  EXPECT_FALSE(machine_.exists("/Library/Application Support/Korvath/Uninst-nested/old.log"));
  EXPECT_TRUE(machine_.exists("/Library/Application Support/Uninst-keep.txt"));
  EXPECT_TRUE(machine_.exists("/Library/Application Support/other.log"));
}

}  // namespace
}  // namespace quiltest
