// The real helper, loaded as the service manager loads it, serving (or not)
// the request of a stand-in tool; checked through the notifications a real
// observer receives, the shared log and the machine afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "cleaner-helper/remover/UninstallLog.h"
#include "platform/process.h"
#include "platform/service_management.h"
#include "platform/string_format.h"
#include "tests/e2e/helper_run.h"
#include "tests/platform/ipc/port_crowd.h"

namespace quiltest {
namespace {

using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::IsEmpty;

// The third field of a request. It has to name the bundle the sender runs from, or the request is
// not served; kServedLine repeats the same path, so the two change together.
constexpr const char* kCleaner = "/Applications/QuilCleanerTool.app";
// Logged when the run ends without an accepted request. Late, malformed and refused requests all
// lead to this same line, so tests that need the cause look in the system log as well.
constexpr const char* kNoRequestLine = "CleanerHelper: No app path received from CleanerTool...";
constexpr const char* kServedLine = "CleanerHelper: Cleaner AppPath = /Applications/QuilCleanerTool.app";

class HelperServiceTest : public ::testing::Test {
 protected:
  HelperServiceTest() : machine_(MachineOptions{.trustTestSigning = true}) {}

  // Installs the bundle for the same kind that then sends, which keeps the two steps from
  // disagreeing. Files a test needs on the machine beforehand must be written before this call,
  // since it returns after the helper has exited.
  HelperRun runWith(SenderKind kind, const std::vector<std::vector<std::string>>& senders,
                    const ToolStart& start = {}) {
    installToolBundle(machine_, kind);
    return runHelper(machine_, kind, senders, start);
  }

  // Paths in order of arrival. A progress notification without a string under "appPath" yields a
  // placeholder instead of being dropped, so a malformed one makes the comparison fail.
  static std::vector<std::string> progressPaths(const HelperRun& run) {
    std::vector<std::string> paths;
    for (const auto& n : run.notifications) {
      if (n.name != "ProgressNotification") continue;
      const auto* info = n.userInfo ? &*n.userInfo : nullptr;
      // Without user info the iterator is merely default-constructed, to give both branches one
      // type. It is not compared or read in that case, because the next condition tests the
      // pointer first.
      const auto it = info ? info->find("appPath") : decltype(info->find(""))();
      paths.push_back(info && it != info->end() && it->second.isString() ? *it->second.asString()
                                                                        : "<no appPath>");
    }
    return paths;
  }

  // Holds the names of all notifications, so comparing it with "DoneNotification" alone also
  // proves that no progress was announced.
  static std::vector<std::string> names(const HelperRun& run) {
    std::vector<std::string> result;
    for (const auto& n : run.notifications) result.push_back(n.name);
    return result;
  }

  void expectHelperUninstalled() const {
    EXPECT_FALSE(machine_.exists("/Library/LaunchDaemons/com.korvath.Perusa.CleanerHelper.plist"));
    EXPECT_FALSE(machine_.exists("/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper"));
  }

  // The lines of a served run before its end. On these machines no copy is
  // left, so the end looks for every leftover of both products, for each of
  // the three entries of "/Users", and the second self-removal finds nothing.
  static std::vector<std::string> requestLines(const SharedLog& log) {
    // The sum is 6 + 3 * 14 = 48 leftover lines, and the two self-removal lines make 50. A log of
    // 51 messages therefore leaves one for the caller. A leftover added to or taken from the
    // helper's end-of-run search changes these numbers.
    constexpr std::size_t kLeftoverLines = 3 + 3 + 3 * (8 + 6);
    const std::size_t endLines = kLeftoverLines + 2;
    // Guards the subtraction below, which would step before the first message. The failure is
    // recorded without leaving the function, because a fatal assertion cannot be used where a
    // value is returned; the caller gets the whole log and its own comparison shows more.
    if (log.messages.size() < endLines) {
      ADD_FAILURE() << "not a served run's log: " << log.raw;
      return log.messages;
    }
    const auto end = log.messages.end() - static_cast<std::ptrdiff_t>(endLines);
    for (auto line = end; line != end + kLeftoverLines; ++line)
      EXPECT_THAT(*line, ::testing::StartsWith("CleanerHelper: FileMissing: Could not remove ["));
    // The tail is compared in full, order included, so an extra or missing line anywhere at the
    // end fails here and does not slip into the returned lines.
    EXPECT_THAT(std::vector<std::string>(end + kLeftoverLines, log.messages.end()),
                ElementsAre("CleanerHelper: Unable to remove launchd plist",
                            "CleanerHelper: Unable to remove the privileged helper"));
    return {log.messages.begin(), end};
  }

  // Root's helper ends a served run as the console user.
  std::uint32_t servedRunEndUserId() const {
    // Without root the helper cannot become another user, so the expected id is then the one the
    // test runs under.
    return ::geteuid() == 0 ? machine_.user("alice").uid : ::geteuid();
  }

  // Pass false for `served` when no request was accepted: the done notification then comes from
  // the helper's starting user. A fatal assertion in here ends this function, not the test that
  // called it.
  void expectDoneOnceFromTheHelper(const HelperRun& run, bool served = true) const {
    ASSERT_FALSE(run.notifications.empty());
    const auto& done = run.notifications.back();
    EXPECT_EQ(done.name, "DoneNotification");
    EXPECT_FALSE(done.userInfo.has_value());
    // Together with the check of the last element, a count of one proves that nothing follows the
    // done notification and that none came earlier.
    int count = 0;
    for (const auto& n : run.notifications) count += n.name == "DoneNotification";
    EXPECT_EQ(count, 1);
    // Every notification of a run carries the helper's process id as object,
    // and the observer learns from the kernel that the helper sent it.
    for (const auto& n : run.notifications) {
      EXPECT_EQ(n.object, std::to_string(run.helperProcessId)) << n.name;
      ASSERT_TRUE(n.sender.has_value()) << n.name;
      EXPECT_EQ(n.sender->processId, run.helperProcessId) << n.name;
      // The change of user comes at the end of a served run, so progress notifications still carry
      // the starting user. Without root both sides of the choice are the same id.
      const bool asConsoleUser = served && n.name == "DoneNotification";
      EXPECT_EQ(n.sender->userId, asConsoleUser ? servedRunEndUserId() : ::geteuid()) << n.name;
    }
  }

  TestMachine machine_;
};

// The test installs no copy at either path, yet both are announced: a path is judged by its form
// before anything is looked for there. The second one has a space and lies on another volume,
// which must not split or drop it.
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
  // Ends the test before the first message and the first byte of the raw text are read. It also
  // gives the date check below something to look at, since a check of each element passes on an
  // empty list.
  ASSERT_FALSE(log.messages.empty());
  EXPECT_EQ(log.messages.front(), kServedLine);
  EXPECT_EQ(log.raw.front(), '\n') << "a fresh log begins with an empty line";
  EXPECT_THAT(log.dates, Each(todayInLogPattern(machine_)));
}

// Semicolons separate the three fields and commas the items of a list. The first field here splits
// into an empty item, the editor path and another empty item; the empty ones must give neither a
// notification nor an extra path.
TEST_F(HelperServiceTest, ViewerPathAndEmptyItemsAreAnnouncedOnceEach) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "2", "--raw", ",/Applications/Quillar.app,;/Applications/Perusa.app;" +
                                                          std::string(kCleaner)}});
  EXPECT_THAT(progressPaths(run), ElementsAre("/Applications/Quillar.app", "/Applications/Perusa.app"));
  expectDoneOnceFromTheHelper(run);
}

TEST_F(HelperServiceTest, BothListsEmptyIsServedWithoutProgress) {
  const auto run = runWith(SenderKind::SignedTool, {{"--delay", "2", "--cleaner", kCleaner}});
  EXPECT_THAT(progressPaths(run), IsEmpty());
  // The end of the run says what it does, every step from the helper: no
  // copy stays, so it looks for the leftovers, person by person.
  EXPECT_THAT(
      endOfRunSteps(run),
      ElementsAre("choosingOwner", "sharedLeftovers", "personCleanUp count=3 index=1 user=Shared",
                  "personCleanUp count=3 index=3 user=sam", "selfRemoval"));
  expectDoneOnceFromTheHelper(run);
  EXPECT_THAT(requestLines(readSharedLog(machine_)), ElementsAre(kServedLine));
  expectHelperUninstalled();
}

// The comma separates list items and is not escaped, so the path becomes "/Applications/Odd" and
// "Name.app". The first lacks the application suffix, the second the leading slash, and each gets
// its own reason in the log.
TEST_F(HelperServiceTest, APathWithACommaFallsApartIntoTwoPathsThatAreNotTaken) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "2", "--quillar", "/Applications/Odd,Name.app", "--cleaner", kCleaner}});
  EXPECT_THAT(progressPaths(run), IsEmpty());
  EXPECT_THAT(
      requestLines(readSharedLog(machine_)),
      ElementsAre(kServedLine, "CleanerHelper: Skipped [/Applications/Odd]: not an application",
                  "CleanerHelper: Skipped [Name.app]: not an absolute path"));
}

// The delays put the message with id 99 after the real request but inside the window. It must
// neither replace the request nor clear it, unlike undecodable bytes sent under the right id.
TEST_F(HelperServiceTest, OtherMessageIdsLeaveThePendingRequestAlone) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "1.2", "--quillar", "/Applications/Quillar.app", "--cleaner", kCleaner},
                            {"--delay", "2", "--id", "99", "--raw", ";/Applications/Perusa.app;/Other.app"}});
  EXPECT_THAT(progressPaths(run), ElementsAre("/Applications/Quillar.app"));
  EXPECT_EQ(readSharedLog(machine_).messages.at(0), kServedLine);
}

// The first request that proves the right is the one served: one that
// comes later in the window, even from the same signed tool, changes
// nothing.
TEST_F(HelperServiceTest, ALaterRequestInTheWindowIsNotServed) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "1", "--quillar", "/Applications/First.app", "--cleaner", kCleaner},
                            {"--delay", "2", "--perusa", "/Applications/Second.app", "--cleaner", kCleaner}});
  EXPECT_THAT(run.launchExitStatuses, ElementsAre(0, 0));
  EXPECT_THAT(progressPaths(run), ElementsAre("/Applications/First.app"));
  EXPECT_THAT(machine_.readFile("/private/var/log/system.log"),
              ::testing::ContainsRegex("Ignored a request from process [0-9]+: the request of "
                                       "process [0-9]+ is served"));
}

// The tests rely on a window that is still open after 2 seconds and closed after 3.5. A change to
// the helper's waiting time must keep these delays on their sides of it.
TEST_F(HelperServiceTest, ARequestAfterTheWindowIsNotServed) {
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "3.5", "--quillar", "/Applications/Quillar.app", "--cleaner", kCleaner}});
  EXPECT_THAT(names(run), ElementsAre("DoneNotification"));
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kNoRequestLine));
  expectHelperUninstalled();
}

// With no sender the helper still has to end by itself, announce that it is done and remove its
// own files.
TEST_F(HelperServiceTest, NoRequestAtAll) {
  const auto run = runWith(SenderKind::SignedTool, {});
  EXPECT_EQ(run.helperExitStatus, 0);
  EXPECT_THAT(names(run), ElementsAre("DoneNotification"));
  expectDoneOnceFromTheHelper(run, /*served=*/false);
  const auto log = readSharedLog(machine_);
  // Compares the whole file: one leading newline, the date, the message and nothing behind it.
  // readSharedLog depends on entries beginning with a newline and not ending with one.
  EXPECT_EQ(log.raw, "\n" + log.dates.at(0) + " - " + kNoRequestLine);
  expectHelperUninstalled();
}

// The text holds no semicolon and so has one field of the three. The path in it is well formed,
// which shows that the field count alone decides.
TEST_F(HelperServiceTest, ATextOfFewerThanThreeFieldsIsNoRequest) {
  const auto run = runWith(SenderKind::SignedTool, {{"--delay", "2", "--raw", "/Applications/Quillar.app"}});
  EXPECT_THAT(names(run), ElementsAre("DoneNotification"));
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kNoRequestLine));
}

// The service manager's check of the tool: a program in the tool's bundle
// that is not the signed tool cannot have the helper installed at all.
TEST_F(HelperServiceTest, AnUnsignedProgramInTheToolsBundleCannotBlessTheHelper) {
  // The bundle is sealed with the signed program first and the unsigned one put in afterwards, so
  // the program is the single thing that differs from a bundle that can bless.
  installToolBundle(machine_, SenderKind::SignedTool);
  machine_.installExecutable(QUIL_UNSIGNED_SENDER, kToolExecutable);
  // Calls the session directly, because runHelper would turn the error into an exception with just
  // its text, and the code is needed here. No sender is given, as the blessing has to fail before
  // one could run.
  const auto session = simulator::runHelperSession(machine_.services(), kToolBundle, {});
  ASSERT_FALSE(session.ok());
  EXPECT_EQ(session.error().systemCode(),
            static_cast<int>(platform::BlessFailure::InvalidSignature));
  // The message has to name the program that was rejected, not merely the bundle.
  EXPECT_NE(session.error().localizedDescription().find(kToolExecutable), std::string::npos)
      << session.error().localizedDescription();
  expectHelperUninstalled();
}

// The sender check: only the signed tool, running nothing but its own and
// the system's code, is served; the same bytes from anything else are
// ignored like a message with another id.
struct Impostor {
  // The name serves as the suffix of the test's name and as its printed value, so it must be
  // unique and made of letters and digits. The start is passed on to the launch unchanged.
  const char* name;
  SenderKind kind;
  ToolStart start;
};

void PrintTo(const Impostor& impostor, std::ostream* out) { *out << impostor.name; }

class HelperSenderCheckTest : public HelperServiceTest,
                              public ::testing::WithParamInterface<Impostor> {};

TEST_P(HelperSenderCheckTest, AnotherProgramSendingAWellFormedRequestIsNotServed) {
  // Laid down as something a served request could touch, so that its survival can be checked at
  // the end.
  machine_.writeFile("/Applications/Quillar.app/Contents/Info.plist", "<plist><dict/></plist>");
  const auto run =
      runWith(GetParam().kind,
              {{"--delay", "2", "--quillar", "/Applications/Quillar.app", "--cleaner", kCleaner}},
              GetParam().start);
  // The sender ends well even when it is refused: delivery is all it learns. This rules out that
  // the request failed to count because it was not sent.
  EXPECT_THAT(run.launchExitStatuses, ElementsAre(0)) << "the port took the message";
  EXPECT_THAT(names(run), ElementsAre("DoneNotification"));
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kNoRequestLine));
  EXPECT_TRUE(machine_.exists("/Applications/Quillar.app/Contents/Info.plist"));
  expectHelperUninstalled();
}

// The first two run from the impostor's own bundle. The third is the genuine signed program at its
// proper path, so its file passes, and what sets it apart is the additional library in its
// process. Its variables also make it start through the launcher.
INSTANTIATE_TEST_SUITE_P(
    Impostors, HelperSenderCheckTest,
    ::testing::Values(Impostor{"BundleOnlyClaimsTheIdentifier", SenderKind::UnsignedTool, {}},
                      Impostor{"EditedCopyOfTheTool", SenderKind::EditedTool, {}},
                      // ASAN_OPTIONS: an address-sanitized tool would otherwise refuse to
                      // start with a library ahead of its runtime.
                      Impostor{"SignedToolWithAPreloadedLibrary",
                               SenderKind::SignedTool,
                               {.environment = {{"LD_PRELOAD", QUIL_HARMLESS_LIBRARY},
                                                {"ASAN_OPTIONS", "verify_asan_link_order=0"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The request carries the authority of whoever runs the tool: served for
// the person at the console, who authorized the clean-up, not for any other
// user of the machine.
class HelperSenderUserTest : public HelperServiceTest {
 protected:
  // A skip in SetUp keeps the test body from running, so an ordinary user sees these tests as
  // skipped and not as failed.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "starting the tool as another user needs root";
  }
};

// Group and user are both taken from the machine's record of alice, who is at the console. The
// counterpart below differs in the ids alone.
TEST_F(HelperSenderUserTest, TheToolRunByTheConsoleUserIsServed) {
  const auto alice = machine_.user("alice");
  const auto run = runWith(SenderKind::SignedTool, {{"--delay", "2", "--cleaner", kCleaner}},
                           {.runAs = HostRun::Ids{alice.uid, alice.gid}});
  EXPECT_THAT(run.launchExitStatuses, ElementsAre(0));
  EXPECT_THAT(requestLines(readSharedLog(machine_)), ElementsAre(kServedLine));
}

// The signed tool of the console user, who holds the right, once its memory
// is open again to the user's other processes: any of them could have
// written what it sends.
TEST_F(HelperSenderUserTest, TheConsoleUsersToolWhoseMemoryItsUserCanWriteIsNotServed) {
  const auto alice = machine_.user("alice");
  const auto run = runWith(SenderKind::SignedTool,
                           {{"--delay", "2", "--dumpable", "--cleaner", kCleaner}},
                           {.runAs = HostRun::Ids{alice.uid, alice.gid}});
  EXPECT_THAT(run.launchExitStatuses, ElementsAre(0)) << "the port took the message";
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kNoRequestLine));
  EXPECT_THAT(machine_.readFile("/private/var/log/system.log"),
              ::testing::HasSubstr("whose memory other processes of its user can write"));
}

TEST_F(HelperSenderUserTest, TheToolRunByAUserNotAtTheConsoleIsNotServed) {
  // The number is used for user and group, and the expected text in the system log repeats it, so
  // both places change together.
  constexpr std::uint32_t kSomeoneElse = 4321;  // not even one of the machine's users
  const auto run = runWith(SenderKind::SignedTool, {{"--delay", "2", "--cleaner", kCleaner}},
                           {.runAs = HostRun::Ids{kSomeoneElse, kSomeoneElse}});
  EXPECT_THAT(run.launchExitStatuses, ElementsAre(0)) << "the port took the message";
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kNoRequestLine));
  // Refused for its user, not for its code.
  EXPECT_THAT(machine_.readFile("/private/var/log/system.log"),
              ::testing::HasSubstr("of user 4321, who is neither root nor at the console"));
}

// Another user holding all the connections it can get to the request port
// while the tool sends.
class HelperCrowdedPortTest : public HelperServiceTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "crowding the port as another user needs root";
  }
};

// The crowd is set up before the run starts the helper, so it competes for the port from the
// beginning, and it lives until the test ends. Being served is thus shown under pressure for the
// whole window.
TEST_F(HelperCrowdedPortTest, TheToolsRequestIsServedThroughTheCrowd) {
  constexpr uid_t kSomeoneElse = 4321;
  PortCrowd crowd(machine_.host("/private/var/run/messageports/com.korvath.Quillar.CleanerHelper"),
                  {kSomeoneElse}, 100);
  const auto run =
      runWith(SenderKind::SignedTool,
              {{"--delay", "1", "--quillar", "/Applications/Quillar.app", "--cleaner", kCleaner}});
  // Asked after the run and without waiting. If no connection of the crowd had got in, the test
  // would pass without having tried anything.
  EXPECT_TRUE(crowd.awaitStarted(std::chrono::milliseconds(0))) << "the crowd never got in";
  EXPECT_THAT(run.launchExitStatuses, ElementsAre(0));
  EXPECT_THAT(progressPaths(run), ElementsAre("/Applications/Quillar.app"));
  EXPECT_EQ(readSharedLog(machine_).messages.at(0), kServedLine);
}

// A removal's own uninstall log replaces those an earlier run left; the
// sweep after it folds that one into the shared log and deletes it.
TEST_F(HelperServiceTest, EachEditorRemovalsUninstallLogIsFoldedIntoTheSharedLog) {
  machine_.writeFile("/Library/Application Support/Uninst-abcdef.log", "Removed /Library/x.\n");
  machine_.writeFile("/Library/Application Support/Korvath/Uninst-nested/old.log",
                     "Removed /Library/nested.\n");
  machine_.writeFile("/Library/Application Support/Uninst-keep.txt", "kept");
  machine_.writeFile("/Library/Application Support/other.log", "kept");
  runWith(SenderKind::SignedTool,
          {{"--delay", "2", "--quillar", "/Applications/Quillar.app", "--quillar",
            "/Applications/Other Quillar.app", "--cleaner", kCleaner}});

  const auto log = readSharedLog(machine_);
  std::vector<std::string> folded;
  for (const auto& message : log.messages)
    if (message.find("No track name for ") == 0) folded.push_back(message);
  ASSERT_EQ(folded.size(), 2u) << log.raw;
  EXPECT_THAT(folded[0], ::testing::HasSubstr("/Applications/Quillar.app"));
  EXPECT_THAT(folded[1], ::testing::HasSubstr("/Applications/Other Quillar.app"));
  EXPECT_THAT(log.raw, ::testing::Not(::testing::HasSubstr("Removed /Library/x.")));
  EXPECT_THAT(log.raw, ::testing::Not(::testing::HasSubstr("Removed /Library/nested.")));
  const auto left = machine_.files().walk("/Library/Application Support");
  ASSERT_TRUE(left.ok());
  for (const auto& entry : *left)
    EXPECT_FALSE(IsUninstallLogPath(entry.relativePath)) << entry.relativePath;
  EXPECT_TRUE(machine_.exists("/Library/Application Support/Uninst-keep.txt"));
  EXPECT_TRUE(machine_.exists("/Library/Application Support/other.log"));
}

// Two digits for each byte, high half first, so a newline becomes "0a". The loop variable is
// unsigned because a byte from 0x80 up could otherwise be negative and index before the table.
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

// A name that is not UTF-8 is one path the helper skips; the request's
// other copies are still removed.
TEST_F(HelperServiceTest, AnUndecodablePathIsSkippedAndTheRestServed) {
  const std::string request = ";/Users/alice/.Trash/Korvath\xff Perusa.app,/Applications/Perusa.app;" +
                              std::string(kCleaner);
  const auto run = runWith(SenderKind::SignedTool, {{"--delay", "2", "--raw-hex", hex(request)}});
  EXPECT_THAT(progressPaths(run), ElementsAre("/Applications/Perusa.app"));
  const auto log = readSharedLog(machine_);
  EXPECT_EQ(log.messages.at(0), kServedLine);
  EXPECT_EQ(log.messages.at(1),
            "CleanerHelper: Skipped [/Users/alice/.Trash/Korvath\\xff Perusa.app]: the path is "
            "not valid UTF-8");
  expectDoneOnceFromTheHelper(run);
}

// The path is a std::string and not a character pointer, because one case holds a zero byte at
// which a pointer's text would end. The reason is the exact text expected in the log.
struct NamedPathCase {
  const char* label;
  std::string path;
  const char* reason;
  friend void PrintTo(const NamedPathCase& c, std::ostream* out) { *out << c.label; }
};

class RequestedPathTest : public HelperServiceTest,
                          public ::testing::WithParamInterface<NamedPathCase> {};

// Whatever the signed tool is made to name, root removes none of it.
TEST_P(RequestedPathTest, IsNeitherAnnouncedNorRemoved) {
  // Gives the case "AnotherIdentifier" a real application to be refused by its identifier. In the
  // other cases it is a bystander that must survive.
  machine_.writeFile(
      "/Applications/Other.app/Contents/Info.plist",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>CFBundleIdentifier</key><string>com.example.Other</string></dict></plist>\n");
  // The path forms the whole editor list and the viewer list stays empty. The text travels as hex
  // because a program argument cannot contain a zero byte.
  const std::string request = GetParam().path + ";;" + kCleaner;
  const auto run = runWith(SenderKind::SignedTool, {{"--delay", "2", "--raw-hex", hex(request)}});
  EXPECT_THAT(progressPaths(run), IsEmpty());
  // Exactly one skipped entry, with control characters escaped. In the case "ForgedEntry" a raw
  // newline followed by "2026-01-01 - " would read as a new dated entry, and the comparison would
  // see three messages instead of two.
  EXPECT_THAT(requestLines(readSharedLog(machine_)),
              ElementsAre(kServedLine, "CleanerHelper: Skipped [" +
                                           platform::escapingControlCharacters(GetParam().path) +
                                           "]: " + GetParam().reason));
  for (const char* kept :
       {"/System", "/Users/alice", "/Applications/Other.app/Contents/Info.plist"})
    EXPECT_TRUE(machine_.exists(kept)) << kept;
  // A refused path does not make the request invalid: the run counts as served and ends as the
  // console user.
  expectDoneOnceFromTheHelper(run);
}

// The reasons also pin the order of the checks. "/Applications/../System" has no application
// suffix either, yet is refused for its dots, so that check comes first. The length 12 counts 7
// characters, the zero byte and ".app"; without it the string would stop at "/System" and repeat
// the first case.
INSTANTIATE_TEST_SUITE_P(
    Attacks, RequestedPathTest,
    ::testing::Values(
        NamedPathCase{"System", "/System", "not an application"},
        NamedPathCase{"Users", "/Users", "not an application"},
        NamedPathCase{"Root", "/", "not an application"},
        NamedPathCase{"Climb", "/Applications/../System", "the path holds \".\" or \"..\""},
        NamedPathCase{"Nul", std::string("/System\0.app", 12), "the path holds control characters"},
        NamedPathCase{"ForgedEntry",
                      "/Applications/A.app\n2026-01-01 - CleanerHelper: Removed [/System]",
                      "the path holds control characters"},
        NamedPathCase{"AnotherIdentifier", "/Applications/Other.app",
                      "not a copy of com.korvath.Quillar.Pro"}),
    [](const auto& info) { return std::string(info.param.label); });

// The sender is the genuine tool, but the third field names a bundle other than the one it runs
// from. That voids the whole request, so the editor path beside it is not even logged as skipped.
// The shared log shows just the general line, and the system log gives the cause.
TEST_F(HelperServiceTest, ARequestNamingAnotherBundleAsTheToolIsNotServed) {
  const auto run =
      runWith(SenderKind::SignedTool, {{"--delay", "2", "--quillar", "/Applications/Quillar.app",
                                        "--cleaner", "/Users/alice/Fake.app"}});
  EXPECT_THAT(progressPaths(run), IsEmpty());
  EXPECT_THAT(readSharedLog(machine_).messages, ElementsAre(kNoRequestLine));
  EXPECT_THAT(
      machine_.readFile("/private/var/log/system.log"),
      ::testing::HasSubstr("naming [/Users/alice/Fake.app] as the cleaner tool, which is not "
                           "the bundle it runs from"));
}
}  // namespace
}  // namespace quiltest
