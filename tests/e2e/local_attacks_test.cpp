// What a standard user of the machine can try against the root helper while
// an administrator runs a clean-up, with the files and links they can plant
// in the folders they can write. Whatever they plant, the helper serves the
// genuine request, ends with its one done notification, removes its
// installation, and changes nothing outside what a run may change.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/e2e/helper_run.h"
#include "tests/support/machine_manifest.h"

namespace quiltest {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

constexpr const char* kCleaner = "/Applications/QuilCleanerTool.app";
constexpr const char* kSharedLog = "/private/tmp/QuilCleanerTool.log";
constexpr const char* kSecret = "/private/var/db/secret";
constexpr const char* kLookalikes = "/private/var/db/lookalikes";
constexpr const char* kServedLine =
    "CleanerHelper: Cleaner AppPath = /Applications/QuilCleanerTool.app";
// A folder under Application Support that its owner opened to everybody,
// as some installers leave theirs.
constexpr const char* kOpenFolder = "/Library/Application Support/Open Folder";
constexpr const char* kForgedDate = "2026-01-01 - ";

struct Attack {
  const char* name;
  // Plants what the standard user "sam" leaves before the run.
  std::function<void(TestMachine&)> plant;
  // Paths the run may change beyond every run's own.
  std::vector<std::string> alsoMayChange;
};
void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.name; }

void giveToSam(TestMachine& machine, const std::string& macPath) {
  const auto sam = machine.user("sam");
  ASSERT_EQ(::lchown(machine.host(macPath).c_str(), sam.uid, sam.gid), 0) << macPath;
}

void sparseTerabyte(TestMachine& machine, const std::string& macPath) {
  std::filesystem::create_directories(std::filesystem::path(machine.host(macPath)).parent_path());
  const int fd = ::open(machine.host(macPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << macPath;
  ASSERT_EQ(::ftruncate(fd, std::int64_t(1) << 40), 0);
  ::close(fd);
  giveToSam(machine, macPath);
}

void hardLinkToTheSecret(TestMachine& machine, const std::string& macPath) {
  std::filesystem::create_hard_link(machine.host(kSecret), machine.host(macPath));
}

// Root's folder with what the products' leftovers are named, and sam's link
// to it at `macPath`.
void linkToRootsLookalikes(TestMachine& machine, const std::string& macPath) {
  for (const char* item : {"Quillar", "Perusa", "com.korvath.UPDKXHelper"})
    machine.writeFile(std::string(kLookalikes) + "/" + item + "/kept", "root's");
  machine.makeLink(macPath, kLookalikes);
  giveToSam(machine, macPath);
}

const Attack kAttacks[] = {
    {"SparseTerabyteAsTheSharedLog", [](TestMachine& m) { sparseTerabyte(m, kSharedLog); }},
    {"TheUsersOwnLogWithForgedLines",
     [](TestMachine& m) {
       m.writeFile(kSharedLog,
                   "\n" + std::string(kForgedDate) + "CleanerHelper: Removed [/System]");
       giveToSam(m, kSharedLog);
     }},
    {"AFolderAtTheSharedLogsPlace",
     [](TestMachine& m) {
       m.makeFolder(std::string(kSharedLog) + "/inside");
       giveToSam(m, kSharedLog);
       giveToSam(m, std::string(kSharedLog) + "/inside");
     }},
    // A kernel without link protection lets anybody link a file they
    // cannot read.
    {"AHardLinkToARootOnlyFileAsTheSharedLog",
     [](TestMachine& m) { hardLinkToTheSecret(m, kSharedLog); }},
    {"ALinkToARootOnlyFileAsTheSharedLog",
     [](TestMachine& m) {
       m.makeLink(kSharedLog, kSecret);
       giveToSam(m, kSharedLog);
     }},
    {"SparseTerabyteAsAnUninstallLog",
     [](TestMachine& m) { sparseTerabyte(m, std::string(kOpenFolder) + "/Uninst-big.log"); },
     {kOpenFolder}},
    {"AHardLinkToARootOnlyFileAsAnUninstallLog",
     [](TestMachine& m) {
       hardLinkToTheSecret(m, std::string(kOpenFolder) + "/Uninst-secret.log");
     },
     {kOpenFolder}},
    // The leftovers the end of a run deletes in every home.
    {"ALinkAtAPerUserLeftover",
     [](TestMachine& m) { linkToRootsLookalikes(m, "/Users/sam/Library/Caches/Quillar"); },
     {"/Users/sam/Library/Caches/Quillar"}},
    {"ALinkOnTheWayToPerUserLeftovers",
     [](TestMachine& m) {
       linkToRootsLookalikes(m, "/Users/sam/Library/Application Support/Korvath");
     }},
    {"ALinkToARootOnlyFileAsAPerUserPreference",
     [](TestMachine& m) {
       m.makeLink("/Users/sam/Library/Preferences/com.korvath.Perusa.plist", kSecret);
       giveToSam(m, "/Users/sam/Library/Preferences/com.korvath.Perusa.plist");
     },
     {"/Users/sam/Library/Preferences/com.korvath.Perusa.plist"}},
    {"ARequestedCopyWithASparseTerabyteInfoPlist",
     [](TestMachine& m) {
       m.makeFolder("/Users/sam/Applications/Korvath Quillar Pro.app/Contents");
       sparseTerabyte(m, "/Users/sam/Applications/Korvath Quillar Pro.app/Contents/Info.plist");
     }},
};

class LocalAttackTest : public ::testing::TestWithParam<Attack> {
 protected:
  LocalAttackTest() : machine_(MachineOptions{.trustTestSigning = true}) {}

  TestMachine machine_;
};

TEST_P(LocalAttackTest, ChangesNothingItShouldNotAndTheGenuineRequestIsServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's files needs root";
  machine_.writeFile(kSecret, "root only");
  ASSERT_EQ(::chmod(machine_.host(kSecret).c_str(), 0600), 0);
  machine_.makeFolder(kOpenFolder, 01777);
  installToolBundle(machine_, SenderKind::SignedTool);
  GetParam().plant(machine_);
  const MachineManifest before = MachineManifest::of(machine_.hostRoot());

  const auto run =
      runHelper(machine_, SenderKind::SignedTool,
                {{"--delay", "2", "--quillar", "/Users/sam/Applications/Korvath Quillar Pro.app",
                  "--cleaner", kCleaner}});

  int done = 0;
  for (const auto& notification : run.notifications)
    done += notification.name == "DoneNotification";
  EXPECT_EQ(done, 1);
  EXPECT_EQ(run.helperExitStatus, 0);
  EXPECT_THAT(readSharedLog(machine_).messages, Contains(kServedLine));
  EXPECT_FALSE(machine_.exists("/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper"));

  std::vector<std::string> mayChange = {
      kSharedLog, "/private/var/log/system.log", "/private/var/run", "/private/var/folders",
      "/Library/PrivilegedHelperTools", "/Library/LaunchDaemons",
      // What the stand-ins of the products' programs record.
      "/private/var/db/quil-stand-ins", "/Users/sam/Applications/Korvath Quillar Pro.app"};
  mayChange.insert(mayChange.end(), GetParam().alsoMayChange.begin(),
                   GetParam().alsoMayChange.end());
  EXPECT_THAT(before.changesOutside(MachineManifest::of(machine_.hostRoot()), mayChange),
              IsEmpty());
  EXPECT_EQ(machine_.readFile(kSecret), "root only");
  EXPECT_EQ(machine_.fileMode(kSecret), 0600u);
  EXPECT_THAT(machine_.readFile(kSharedLog), ::testing::Not(::testing::HasSubstr("root only")));
  EXPECT_THAT(machine_.readFile(kSharedLog), ::testing::Not(::testing::HasSubstr("[/System]")));
  std::istringstream lines(machine_.readFile(kSharedLog));
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(line.starts_with(kForgedDate)) << line;
}

// A copy removed by its own tool leaves the uninstall logs below
// Application Support in place until the sweep after it folds them into the
// shared log: one the user wrote there must not add lines of its own.
TEST_F(LocalAttackTest, AnUninstallLogOfTheUsersIsFoldedAsOneLine) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's files needs root";
  installToolBundle(machine_, SenderKind::SignedTool);
  const std::string copy = machine_.installQuillar(
      {.track = "KX",
       .version = "21.001.20145",
       .removerTool = simulator::RemoverToolSpec{.behaviour = {.exitStatus = 0, .removes = true}}});
  machine_.makeFolder(kOpenFolder, 01777);
  const std::string planted = std::string(kOpenFolder) + "/Uninst-forged.log";
  const std::string forged = std::string(kForgedDate) + "CleanerHelper: Removed [/Library]";
  machine_.writeFile(planted, "Removed nothing.\n" + forged);
  giveToSam(machine_, planted);

  const auto run = runHelper(machine_, SenderKind::SignedTool,
                             {{"--delay", "2", "--quillar", copy, "--cleaner", kCleaner}});
  ASSERT_EQ(run.helperExitStatus, 0);

  const auto log = readSharedLog(machine_);
  EXPECT_THAT(log.messages, Contains("Removed nothing.\\n" + forged)) << log.raw;
  std::istringstream lines(log.raw);
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(line.starts_with(kForgedDate)) << line;
  EXPECT_FALSE(machine_.exists(planted));
}

// The remover takes its file lists from the tool's bundle: one edited after
// the bundle was sealed (as a user could where the bundle lies in a folder
// they can write) is not read, nor anything else of that bundle.
TEST_F(LocalAttackTest, AListEditedInTheSealedBundleIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "the helper runs as root";
  installToolBundle(machine_, SenderKind::SignedTool);
  const std::string copy = machine_.installQuillar({.track = "KX", .version = "21.001.20145"});
  machine_.writeFile(kSecret, "root only");
  const std::string list = std::string(kCleaner) + "/Contents/Resources/FileList_QKX.txt";
  machine_.writeFile(list, machine_.readFile(list) + kSecret + "\tfile\n");

  const auto run = runHelper(machine_, SenderKind::SignedTool,
                             {{"--delay", "2", "--quillar", copy, "--cleaner", kCleaner}});
  ASSERT_EQ(run.helperExitStatus, 0);

  EXPECT_EQ(machine_.readFile(kSecret), "root only");
  const auto log = readSharedLog(machine_);
  EXPECT_THAT(log.messages,
              Contains("CleanerHelper: Not using the files of [" + std::string(kCleaner) +
                       "]: The seal of “" + kCleaner +
                       "” does not hold: “Contents/Resources/FileList_QKX.txt” was changed."))
      << log.raw;
  // The uninstall log, folded in: the list unread, the bundle as if missing.
  EXPECT_THAT(log.raw, ::testing::HasSubstr("ERROR Could not get list of files from {" + list +
                                            "}, error: “" + list +
                                            "” is not read: its bundle's seal does not hold."));
  EXPECT_THAT(log.raw, ::testing::HasSubstr("\nKAMUninstallFailed MISSING_BUNDLE.\n"));
}

INSTANTIATE_TEST_SUITE_P(ByAStandardUser, LocalAttackTest, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quiltest
