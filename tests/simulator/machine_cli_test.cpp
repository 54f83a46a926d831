// quil-machine's command line: each verb reaches the builder, bad usage is
// told apart from a machine that cannot be changed.
#include "tests/simulator/machine_cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/authorization.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/conventions/receipts.h"
#include "simulator/machine/host_files.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace conventions = platform::hosted::conventions;
using platform::plist::Format;
using quiltest::TestMachine;
using quiltest::ToolRun;
using testing::HasSubstr;

using quiltest::quilMachine;
// Runs the built quil-machine as a separate program on a temporary host folder, then checks its
// exit status and what it left on disk. The init tests begin with an EmptyFolder, because init is
// what makes the machine; the later tests begin with a ready TestMachine and hand its hostRoot()
// to the verb. Changes are read back through the library, as property lists below the root or by
// asking the machine's services, so the program and the library must agree on where things lie.
// The table at the end separates arguments that cannot be understood from well-formed requests
// that are refused.
constexpr int kFailed = quiltest::kMachineCliFailed;
constexpr int kUsage = quiltest::kMachineCliUsage;

// An empty host folder that is removed again.
class EmptyFolder {
 public:
  EmptyFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quil-cli-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
    // same string then holds the new folder's path. A constructor cannot use ASSERT, so a failure
    // is thrown.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~EmptyFolder() {
    // The error_code overload reports a failed removal here instead of throwing; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(MachineCommandLine, InitTakesUsersConsoleUserAndVersion) {
  EmptyFolder folder;
  // This folder does not exist yet, so init has to create it. The next test passes a folder that
  // exists and is empty, which must work too.
  const std::string root = folder.path() + "/mac";
  const auto run = quilMachine({"init", root, "--user", "bob:600", "--user", "carol",
                                "--console-user", "carol", "--macos", "13.0"});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  simulator::MachineBuilder machine(root);
  ASSERT_TRUE(machine.user("carol"));
  // bob's uid is given as 600; carol has none and must get 601, the number after it.
  EXPECT_EQ(machine.user("bob")->uid, 600u);
  EXPECT_EQ(machine.user("carol")->uid, 601u);
  EXPECT_FALSE(machine.user("alice"));
  const auto console =
      platform::plist::parse(*simulator::host::readFile(root + conventions::consoleUserKeyPath()));
  ASSERT_TRUE(console);
  EXPECT_EQ(console->value.stringForKey("Name"), "carol");
  const auto version = platform::plist::parse(
      *simulator::host::readFile(root + std::string(conventions::kSystemVersionPath)));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->value.stringForKey("ProductVersion"), "13.0");
  EXPECT_TRUE(std::filesystem::exists(root + "/usr/bin/sudo"));
}

TEST(MachineCommandLine, InitWithoutConsoleUser) {
  EmptyFolder folder;
  ASSERT_EQ(quilMachine({"init", folder.path(), "--no-console-user"}).exitStatus, 0);
  // Without a console user the store's folder is still laid and only the key's file is left out.
  // Removing the folder itself is a separate step, done by store --remove below.
  EXPECT_TRUE(
      std::filesystem::is_directory(folder.path() + std::string(conventions::kDynamicStoreFolder)));
  EXPECT_FALSE(std::filesystem::exists(folder.path() + conventions::consoleUserKeyPath()));
}

TEST(MachineCommandLine, VerbsChangeAnExistingMachine) {
  TestMachine machine(quiltest::MachineOptions{.users = {{"alice", {}}, {"bob", {}}}});
  const std::string& root = machine.hostRoot();

  // The space and the percent sign must reach the folder name unchanged. The printed path is the
  // one seen inside the machine, without the host root.
  ASSERT_EQ(quilMachine({"volume", root, "Data 50% full"}).standardOutput,
            "/Volumes/Data 50% full\n");
  ASSERT_EQ(quilMachine({"receipt", root, "com.korvath.pkg", "--volume", "/Volumes/Data 50% full",
                         "--version", "3.2"})
                .exitStatus,
            0);
  EXPECT_EQ(machine.readPlist(conventions::receiptPath("/Volumes/Data 50% full", "com.korvath.pkg"))
                .value.stringForKey("PackageVersion"),
            "3.2");

  // What follows --dict is read in pairs, so KX becomes a dictionary with A = "1" and B = "two";
  // --binary ends the pairs and sets the file's format.
  ASSERT_EQ(quilMachine({"user-pref", root, "bob", "com.korvath.Quillar", "KX", "--dict", "A", "1",
                         "B", "two", "--binary"})
                .exitStatus,
            0);
  ASSERT_EQ(
      quilMachine({"user-pref", root, "bob", "com.korvath.Quillar", "Trunk", "plain"}).exitStatus,
      0);
  const auto preferences =
      machine.readPlist("/Users/bob/Library/Preferences/com.korvath.Quillar.plist");
  // The second call did not pass --binary, so this shows that adding Trunk kept both the file's
  // format and the KX entry written before it.
  EXPECT_EQ(preferences.format, Format::Binary);
  EXPECT_EQ(preferences.value.stringForKey("Trunk"), "plain");
  ASSERT_TRUE(preferences.value.find("KX"));
  EXPECT_EQ(preferences.value.find("KX")->stringForKey("A"), "1");
  EXPECT_EQ(preferences.value.find("KX")->stringForKey("B"), "two");

  ASSERT_EQ(quilMachine({"console-user", root, "bob"}).exitStatus, 0);
  EXPECT_EQ(machine.readPlist(conventions::consoleUserKeyPath()).value.stringForKey("Name"), "bob");
  ASSERT_EQ(quilMachine({"console-user", root, "--none"}).exitStatus, 0);
  EXPECT_FALSE(machine.exists(conventions::consoleUserKeyPath()));
  ASSERT_EQ(quilMachine({"store", root, "--remove"}).exitStatus, 0);
  EXPECT_FALSE(machine.exists(conventions::kDynamicStoreFolder));

  ASSERT_EQ(
      quilMachine({"authorization", root, "com.apple.ServiceManagement.blesshelper", "cancel"})
          .exitStatus,
      0);
  // The rule was stored by another process; asking for the right through this machine's own
  // service shows that the stored rule takes effect.
  EXPECT_EQ(
      machine.services().authorization.createWithRight("com.apple.ServiceManagement.blesshelper"),
      platform::kAuthorizationCanceled);
}

struct BadCall {
  const char* name;
  std::vector<std::string> arguments;  // after the verb's ROOT
  std::string verb;
  int exitStatus;
  // GoogleTest finds this by argument type and prints the case's name, where it would otherwise
  // dump the struct's bytes.
  friend void PrintTo(const BadCall& test, std::ostream* out) { *out << test.name; }
};

class MachineCommandLineErrors : public testing::TestWithParam<BadCall> {};

// The call is put together as verb, root, then the remaining arguments: UserPrefOddDict runs
// user-pref ROOT alice d k --dict a. The root is a finished machine, which is what makes
// InitOnAMachine fail.
TEST_P(MachineCommandLineErrors, ExitWithTheirStatus) {
  TestMachine machine;
  std::vector<std::string> arguments{GetParam().verb, machine.hostRoot()};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const auto run = quilMachine(arguments);
  EXPECT_EQ(run.exitStatus, GetParam().exitStatus);
  EXPECT_FALSE(run.standardError.empty());
}

// The init cases with bad options also run on a finished machine, yet expect kUsage and not
// kFailed, so arguments must be checked before the state of the root.
INSTANTIATE_TEST_SUITE_P(
    Machine, MachineCommandLineErrors,
    testing::Values(
        BadCall{"UnknownVerb", {}, "paint", kUsage},
        BadCall{"UidNotANumber", {"--user", "bob:x"}, "init", kUsage},
        BadCall{"OptionWithoutValue", {"--macos"}, "init", kUsage},
        BadCall{"UnknownOption", {"--colour"}, "init", kUsage},
        BadCall{"InitOnAMachine", {}, "init", kFailed},
        BadCall{"ReceiptWithoutId", {}, "receipt", kUsage},
        BadCall{
            "ReceiptOnMissingVolume", {"com.x", "--volume", "/Volumes/None"}, "receipt", kFailed},
        BadCall{"UserPrefUnknownUser", {"mallory", "d", "k", "v"}, "user-pref", kFailed},
        BadCall{"UserPrefOddDict", {"alice", "d", "k", "--dict", "a"}, "user-pref", kUsage},
        BadCall{"ConsoleUserUnknown", {"mallory"}, "console-user", kFailed},
        BadCall{"StoreWithoutRemove", {}, "store", kUsage},
        BadCall{"AuthorizationWithoutRule", {"some.right"}, "authorization", kUsage},
        BadCall{"AuthorizationUnknownRule", {"some.right", "ask"}, "authorization", kUsage},
        BadCall{"AuthorizationWithoutRight", {"", "deny"}, "authorization", kFailed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
