#include "platform/service_management.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/hosted/hosted_services.h"
#include "platform/plist.h"
#include "simulator/codesign/code_signer.h"
#include "simulator/testing/test_machine.h"
#include "tests/platform/outside_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One string serves as launchd label, signing identifier and file name: the paths below for the
// helper's source, the installed helper and its description all contain it.
constexpr const char* kLabel = "com.korvath.Perusa.CleanerHelper";
constexpr const char* kToolBundle = "/Applications/QuilCleanerTool.app";
constexpr const char* kToolProgram =
    "/Applications/QuilCleanerTool.app/Contents/MacOS/QuilCleanerTool";
constexpr const char* kHelperSource =
    "/Applications/QuilCleanerTool.app/Contents/Library/LaunchServices/"
    "com.korvath.Perusa.CleanerHelper";
constexpr const char* kInstalledHelper =
    "/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper";
constexpr const char* kInstalledDescription =
    "/Library/LaunchDaemons/com.korvath.Perusa.CleanerHelper.plist";
constexpr const char* kToolIdentifier = "com.korvath.Quillar.CleanerTool";

// Reads host paths, unlike `machine_.readFile`, which takes paths inside the machine. An
// unreadable file gives an empty string.
std::string hostFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The common name defaults to the one the tests sign with, so `Signer{"com.example.Tool"}` differs
// from a good signer in its identifier alone.
struct Signer {
  std::string identifier;
  std::string commonName = QUIL_SIGNING_SUBJECT;
};
const Signer kHelperSigner{kLabel};
const Signer kToolSigner{kToolIdentifier};

// The precise reason travels in the error's system code, beside the general `ErrorCode`. The cast
// has a meaning just for errors that come from blessing a helper.
BlessFailure failureOf(const Error& error) { return static_cast<BlessFailure>(error.systemCode()); }

class ServiceManagementTest : public ::testing::Test {
 protected:
  ServiceManagementTest() : machine_(quiltest::MachineOptions{.trustTestSigning = true}) {}

  // Tests with several cases call this again to get a good tool and helper back. It does not clear
  // what an earlier blessing installed.
  void SetUp() override {
    machine_.installCleanerTool();
    layProgram(IPC_PROBE, kToolProgram, kToolSigner);
    layProgram(QUIL_HELPER_FIXTURE, kHelperSource, kHelperSigner);
  }

  // The host program at `macPath`, signed by `signer` unless none is given.
  void layProgram(const std::string& hostProgram, std::string_view macPath,
                  std::optional<Signer> signer) {
    // Removed first so that the program gets a file of its own. A symbolic link or second link
    // left by an earlier case would otherwise still be tied to another file.
    fs::remove(machine_.host(macPath));
    machine_.installExecutable(hostProgram, macPath);
    // With no signer the program stays as it was built, which is how the unsigned cases are made.
    if (!signer) return;
    const hosted::SignatureClaims claims{signer->identifier, signer->commonName,
                                         QUIL_TEST_ANCHOR_NAME};
    const auto signedFile = quilsim::signExecutable(machine_.host(macPath), claims, testKey());
    // A failure here returns from this function and not from the test that called it.
    ASSERT_TRUE(signedFile.ok()) << signedFile.error().localizedDescription();
  }

  static const std::string& testKey() {
    // Read once, on first use, and shared by all the tests after that.
    static const std::string key = hostFileText(QUIL_TEST_SIGNING_KEY);
    return key;
  }

  Result<std::unique_ptr<ChildProcess>> bless() {
    return machine_.services().serviceManagement.blessHelper(kToolBundle, kLabel);
  }

  // A service manager that lets `hook` act on the helper once it is open.
  std::unique_ptr<ServiceManagement> withHook(std::function<void()> hook) const {
    const Services& services = machine_.services();
    return hosted::makeHostedServiceManagement(machine_.platform().root(), services.files,
                                               services.codeSigning, services.processes,
                                               std::move(hook));
  }

  // The folders themselves must still exist: a listing that fails counts as a failure, not as
  // nothing installed.
  void expectNothingInstalled() const {
    for (const char* folder : {"/Library/PrivilegedHelperTools", "/Library/LaunchDaemons"}) {
      auto entries = machine_.files().listDirectory(folder);
      ASSERT_TRUE(entries.ok());
      EXPECT_THAT(*entries, IsEmpty()) << folder;
    }
  }

  // What the started fixture wrote about itself, once it has ended.
  std::vector<std::string> reportOf(ChildProcess& daemon) const {
    // Waiting comes first. The fixture writes its report as its last step and exits with 0 only if
    // that worked, so the file is complete by the time it is read.
    const auto ended = daemon.wait();
    EXPECT_TRUE(ended.ok() && ended->reason == TerminationReason::Exit && ended->status == 0);
    std::vector<std::string> lines;
    std::istringstream report(machine_.readFile("/private/tmp/helper-report"));
    for (std::string line; std::getline(report, line);) lines.push_back(line);
    return lines;
  }

  quiltest::TestMachine machine_;
};

TEST_F(ServiceManagementTest, BlessInstallsTheCheckedHelperAndStartsItAsADaemon) {
  auto daemon = bless();
  ASSERT_TRUE(daemon.ok()) << daemon.error().localizedDescription();
  // Success alone does not promise a process, so the pointer is checked as well before `reportOf`
  // uses it.
  ASSERT_TRUE(*daemon) << "the helper is marked to run at load";
  // The fixture reads its own path from the system with links resolved, so the expected host path
  // is made canonical too.
  EXPECT_THAT(reportOf(**daemon), ElementsAre("HOME=/var/root", "session leader", "no terminal",
                                              fs::canonical(machine_.host(kInstalledHelper))));

  EXPECT_EQ(machine_.readFile(kInstalledHelper), machine_.readFile(kHelperSource));
  // 0544 lets the owner read and run the helper and others just read it; nobody gets write
  // permission.
  EXPECT_EQ(machine_.fileMode(kInstalledHelper), 0544u);
  // Compared as parsed values, so the spacing and format of the installed list do not matter.
  EXPECT_EQ(machine_.readPlist(kInstalledDescription).value,
            plist::parse(hostFileText(QUIL_HELPER_LAUNCHD_PLIST))->value);
  EXPECT_EQ(machine_.fileMode(kInstalledDescription), 0644u);
}

TEST_F(ServiceManagementTest, AsRootTheInstalledFilesAreRootsAndReplaceWhatWasThere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to install files that root owns";
  const quiltest::OutsideFolder outside;
  // A link waits where the helper will go. An install that wrote through it would overwrite the
  // file outside, whose text is compared at the end.
  fs::create_symlink(outside.sentinel(), machine_.host(kInstalledHelper));
  machine_.writeFile(kInstalledDescription, "an older description", "alice");

  // Root in another group still installs files of root's group.
  ASSERT_EQ(::setegid(20), 0);
  // The effective group is 20 during the call, so group 0 on the installed files must have been
  // set and cannot come from the process.
  auto daemon = bless();
  // Put back before the outcome is judged, so a failed blessing does not leave later tests running
  // in group 20.
  ASSERT_EQ(::setegid(0), 0);
  ASSERT_TRUE(daemon.ok()) << daemon.error().localizedDescription();
  (void)(*daemon)->wait();

  for (const char* installed : {kInstalledHelper, kInstalledDescription}) {
    struct stat status;
    // `lstat` looks at the entry itself. With `stat` a link left in place would pass for the
    // regular file it points to.
    ASSERT_EQ(::lstat(machine_.host(installed).c_str(), &status), 0) << installed;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << installed;
    EXPECT_EQ(status.st_uid, 0u) << installed;
    EXPECT_EQ(status.st_gid, 0u) << installed;
  }
  EXPECT_EQ(machine_.readFile(kInstalledHelper), machine_.readFile(kHelperSource));
  EXPECT_EQ(hostFileText(outside.sentinel()), quiltest::OutsideFolder::kSentinelText);
}

// Either side's requirement failing leaves the machine as it was.
TEST_F(ServiceManagementTest, AHelperOrAToolThatFailsTheOthersRequirementIsNotInstalled) {
  // Each side is checked against what the other demands. `blamed` is the program that fails: the
  // helper's file in the first four cases, the tool's main program in the last two.
  const struct Case {
    const char* what;
    std::function<void()> lay;
    const char* blamed;
  } cases[] = {
      {"helper unsigned", [&] { layProgram(QUIL_HELPER_FIXTURE, kHelperSource, std::nullopt); },
       kHelperSource},
      {"helper edited after signing",
       [&] {
         std::string helper = machine_.readFile(kHelperSource);
         // Flips the lowest bit of the middle byte, so 0x40 would become 0x41. The byte is sure to
         // change and the length stays the same.
         helper[helper.size() / 2] ^= 0x01;
         machine_.writeFile(kHelperSource, helper);
       },
       kHelperSource},
      {"helper signed by another identity",
       [&] {
         // The identifier is right and the name on the certificate is wrong, which shows that the
         // identifier alone is not enough.
         layProgram(QUIL_HELPER_FIXTURE, kHelperSource, Signer{kLabel, "Somebody Else"});
       },
       kHelperSource},
      {"helper signed as another identifier",
       [&] { layProgram(QUIL_HELPER_FIXTURE, kHelperSource, Signer{"com.example.Helper"}); },
       kHelperSource},
      {"tool unsigned", [&] { layProgram(IPC_PROBE, kToolProgram, std::nullopt); }, kToolProgram},
      {"tool signed as another identifier",
       [&] { layProgram(IPC_PROBE, kToolProgram, Signer{"com.example.Tool"}); }, kToolProgram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lays both programs afresh, so each case has just its own defect and not the previous one's
    // as well.
    SetUp();
    c.lay();
    const auto daemon = bless();
    ASSERT_FALSE(daemon.ok());
    EXPECT_EQ(failureOf(daemon.error()), BlessFailure::InvalidSignature);
    EXPECT_EQ(daemon.error().code(), ErrorCode::Refused);
    // The path tells the caller which of the two programs to look at, and the message has to
    // contain it too.
    EXPECT_EQ(daemon.error().path(), c.blamed);
    EXPECT_NE(daemon.error().localizedDescription().find(c.blamed), std::string::npos)
        << daemon.error().localizedDescription();
    expectNothingInstalled();
  }
}

TEST_F(ServiceManagementTest, WithoutAHelperFitToCheckOrTheListsNothingIsInstalled) {
  const std::string elsewhere = "/Library/Application Support/helper";
  const struct Case {
    const char* what;
    std::function<void()> lay;
    BlessFailure failure;
  } cases[] = {
      {"no helper", [&] { fs::remove(machine_.host(kHelperSource)); }, BlessFailure::ToolNotValid},
      {"helper a symbolic link to a signed one",
       [&] {
         fs::rename(machine_.host(kHelperSource), machine_.host(elsewhere));
         fs::create_symlink(elsewhere, machine_.host(kHelperSource));
       },
       BlessFailure::ToolNotValid},
      {"helper with a second link",
       [&] { fs::create_hard_link(machine_.host(kHelperSource), machine_.host(elsewhere)); },
       BlessFailure::ToolNotValid},
      {"helper without embedded lists",
       [&] { layProgram(IPC_PROBE, kHelperSource, kHelperSigner); }, BlessFailure::InvalidPlist},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    fs::remove(machine_.host(elsewhere));
    c.lay();
    const auto daemon = bless();
    ASSERT_FALSE(daemon.ok());
    EXPECT_EQ(failureOf(daemon.error()), c.failure) << daemon.error().localizedDescription();
    expectNothingInstalled();
  }
}

// What runs is what was checked, whatever happens to the file in the tool's
// bundle once the service manager has opened it.
TEST_F(ServiceManagementTest, ChangingTheHelperAfterItWasOpenedNeverRunsTheChange) {
  // Read before the hook can run, as the reference for what has to be installed.
  const std::string checked = machine_.readFile(kHelperSource);
  const std::string other = hostFileText(IPC_PROBE);
  machine_.writeFile("/private/tmp/other", other);

  // Another file put in its place: the opened one is installed and runs.
  auto swapped = withHook([&] {
                   // The rename gives the name to another file, while the one already opened stays
                   // the checked helper.
                   fs::rename(machine_.host("/private/tmp/other"), machine_.host(kHelperSource));
                 })->blessHelper(kToolBundle, kLabel);
  ASSERT_TRUE(swapped.ok()) << swapped.error().localizedDescription();
  EXPECT_EQ(machine_.readFile(kInstalledHelper), checked);
  // The fixture writes four facts, one a line: home, session, terminal and executable.
  EXPECT_EQ(reportOf(**swapped).size(), 4u) << "the checked helper ran";

  // The opened file itself rewritten: what would be installed is checked
  // again, and refused.
  SetUp();
  // The first half installed both files and `SetUp` leaves them there. Unless they go, the last
  // check would find them even though the second blessing was refused.
  fs::remove(machine_.host(kInstalledHelper));
  fs::remove(machine_.host(kInstalledDescription));
  auto rewritten = withHook([&] {
                     // Opened without truncating, so the very file the service manager holds open
                     // gets new bytes. The stream closes as the hook returns, so they are written
                     // before the work goes on.
                     std::fstream file(machine_.host(kHelperSource),
                                       std::ios::in | std::ios::out | std::ios::binary);
                     file << other;
                   })->blessHelper(kToolBundle, kLabel);
  ASSERT_FALSE(rewritten.ok());
  // Reported as a bad signature, the same as a helper edited before it was opened.
  EXPECT_EQ(failureOf(rewritten.error()), BlessFailure::InvalidSignature);
  expectNothingInstalled();
}

}  // namespace
}  // namespace platform
