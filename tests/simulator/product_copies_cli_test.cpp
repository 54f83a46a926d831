// quil-machine's product verbs: each installs through the builder and prints
// the path it installed; bad usage is told apart from a refused copy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/hosted/conventions/paths.h"
#include "simulator/testing/test_machine.h"
#include "tests/simulator/machine_cli.h"

namespace {

namespace conventions = platform::hosted::conventions;
using quiltest::TestMachine;
using quiltest::ToolRun;

using quiltest::quilMachine;
// A bad command line and a copy the builder refuses must end with different statuses, so the tests
// check for each by its own constant.
constexpr int kFailed = quiltest::kMachineCliFailed;
constexpr int kUsage = quiltest::kMachineCliUsage;

// Each row pairs a command line with the exact text it must print: the path on the simulated Mac
// and one newline. With no --place, the first row's track names the folder ("Korvath Quillar KX");
// in the second, the place is put under the volume, so /Applications/Old on "Ext Disk" becomes
// /Volumes/Ext Disk/Applications/Old.
TEST(ProductVerbs, InstallAndPrintWhatTheyInstalled) {
  TestMachine machine;
  const std::string root = machine.hostRoot();
  const struct {
    std::vector<std::string> arguments;
    const char* printed;
  } runs[] = {
      {{"quillar", root, "--track", "KX", "--version", "21.001.20145"},
       "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app\n"},
      {{"quillar", root, "--version", "11.0.10", "--place", "/Applications/Old", "--volume",
        "Ext Disk"},
       "/Volumes/Ext Disk/Applications/Old/Korvath Quillar Pro.app\n"},
      {{"perusa", root, "--track", "Classic", "--version", "15.0.1"},
       "/Applications/Korvath Perusa.app\n"},
      {{"perusa", root, "--track", "KX", "--version", "21.0.1", "--trashed-by", "alice"},
       "/Users/alice/.Trash/Korvath Perusa.app\n"},
      {{"cleaner-tool", root, "--folder", "/Applications/Utilities"},
       "/Applications/Utilities/QuilCleanerTool.app\n"},
  };
  // The runs share one machine and their copies pile up on it. Their five paths all differ, so an
  // Info.plist found below can't be left over from an earlier run.
  for (const auto& run : runs) {
    const ToolRun result = quilMachine(run.arguments);
    EXPECT_EQ(result.exitStatus, 0) << run.arguments[0] << ": " << result.standardError;
    EXPECT_EQ(result.standardOutput, run.printed);
    const std::string printed(run.printed);
    // The newline is cut off first, as it is no part of the path.
    EXPECT_TRUE(machine.exists(printed.substr(0, printed.size() - 1) + "/Contents/Info.plist"))
        << printed;
  }
  // These folders carry the track in their names, which shows that --track reached the installed
  // items and not just the bundle. Each one matches a single untrashed row.
  EXPECT_TRUE(machine.exists("/Library/Caches/com.korvath.Quillar.KX"));
  EXPECT_TRUE(machine.exists("/Library/Caches/com.korvath.Perusa.Classic"));
}

TEST(ProductVerbs, LeaveACopyUnregisteredOnRequest) {
  TestMachine machine;
  const std::string root = machine.hostRoot();
  for (const char* verb : {"quillar", "perusa"}) {
    const ToolRun run =
        quilMachine({verb, root, "--track", "KX", "--version", "21.0.1", "--unregistered"});
    EXPECT_EQ(run.exitStatus, 0) << verb << ": " << run.standardError;
    EXPECT_TRUE(machine.exists(run.standardOutput.substr(0, run.standardOutput.size() - 1)));
  }
  // The whole value is compared with an empty array, so one registered copy from either verb is
  // enough to fail.
  EXPECT_EQ(machine.readPlist(conventions::launchServicesRegistrationsPath()).value,
            platform::plist::Value(platform::plist::Array{}));
}

// Each row adds its options to the same Perusa command and says whether the seal must still
// verify. Giving the bundle to alice leaves the seal intact, because only the owner changes.
TEST(ProductVerbs, LayACopyRootCannotTrustOnRequest) {
  TestMachine machine;
  const std::string root = machine.hostRoot();
  const struct {
    std::vector<std::string> options;
    bool sealHolds;
  } runs[] = {
      {{}, true},
      {{"--unsealed"}, false},
      {{"--edited-after-sealing"}, false},
      {{"--owned-by", "alice"}, true},
  };
  for (const auto& run : runs) {
    // `run` is a reference into `runs`, so the pointer difference is the row's index and the
    // copies go to /Applications/0 up to /Applications/3. Taking `run` by value would break this
    // sum.
    std::vector<std::string> arguments = {
        "perusa",    root,     "--track", "KX",
        "--version", "21.0.1", "--place", "/Applications/" + std::to_string(&run - runs)};
    arguments.insert(arguments.end(), run.options.begin(), run.options.end());
    const ToolRun result = quilMachine(arguments);
    // The path below is cut from the output, so a failed run has to end the test here.
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string app = result.standardOutput.substr(0, result.standardOutput.size() - 1);
    EXPECT_EQ(bool(machine.services().codeSigning.sealOfBundle(app)), run.sealHolds) << app;
    // Giving files to another user takes root, so owners are checked only when the tests run as
    // root.
    if (::geteuid() == 0) {
      // Two words of options mark the --owned-by row, the only one with a value. Another row with
      // two words would be taken for alice's as well.
      EXPECT_EQ(machine.ownerName(app + "/Contents/Info.plist"),
                run.options.size() == 2 ? "alice" : "root")
          << app;
    }
  }
  // The two seal options contradict each other, and --owned-by without a name lacks its value.
  // Both count as bad usage, not as a refused copy.
  EXPECT_EQ(quilMachine({"perusa", root, "--track", "KX", "--version", "21.0.1", "--unsealed",
                         "--edited-after-sealing"})
                .exitStatus,
            kUsage);
  EXPECT_EQ(quilMachine({"perusa", root, "--track", "KX", "--version", "21.0.1", "--owned-by"})
                .exitStatus,
            kUsage);
}

TEST(ProductVerbs, TellBadUsageFromARefusedCopy) {
  TestMachine machine;
  const std::string root = machine.hostRoot();
  // A missing version is caught as bad usage here, although the builder itself refuses such a copy
  // too.
  EXPECT_EQ(quilMachine({"quillar", root, "--track", "KX"}).exitStatus, kUsage);
  EXPECT_EQ(quilMachine({"perusa", root, "--version", "21.0", "--colour", "x"}).exitStatus, kUsage);
  EXPECT_EQ(quilMachine({"cleaner-tool", root, "extra"}).exitStatus, kUsage);
  // This command line is well formed, but a version 11 copy has no track. The refusal therefore
  // comes as kFailed, with a reason on standard error.
  const ToolRun refused = quilMachine({"quillar", root, "--track", "KX", "--version", "11.0.10"});
  EXPECT_EQ(refused.exitStatus, kFailed);
  EXPECT_THAT(refused.standardError, testing::HasSubstr("version-11"));
  // One check at the end covers all four commands, since they share the machine. The folder itself
  // must exist, because is_empty throws on a missing path.
  EXPECT_TRUE(std::filesystem::is_empty(machine.host("/Applications")));
}

}  // namespace
