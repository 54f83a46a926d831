/*
 * Runs PrsCleanerHelper on a scratch folder tree with a clock that stands still, then compares the
 * shared log it leaves as one whole string. The fixture takes the scratch root's services, swaps
 * in the clock and hands the result to the helper, so a path such as /private/tmp is looked up
 * below the scratch root. Files are prepared through the root, the helper acts on them, and the
 * outcome is read back from the disk and from the log. The fixed date makes the prefix of an entry
 * predictable to the character.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/scratch_root.h"
#include "tests/support/services_with.h"

namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::Not;
using ::testing::StartsWith;

class FixedClock : public platform::Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return {}; }
  // The argument is ignored, so an entry carries the same date whatever now() says. The 18 cannot
  // be a month: the prefix 2026-18-12 in the expected logs therefore proves the order year, day,
  // month.
  platform::CalendarDate localDate(std::chrono::system_clock::time_point) const override {
    return {2026, 12, 18, 9, 30, 0, 5};
  }
};

class PrsCleanerHelperTest : public ::testing::Test {
 protected:
  PrsCleanerHelperTest() : helper_(services_, {}) { root_.makeFolder("/private/tmp"); }

  std::string sharedLog() const { return root_.readFile("/private/tmp/QuilCleanerTool.log"); }

  void writeInfo(const std::string& bundle, const std::string& version) {
    root_.writeFile(bundle + "/Contents/Info.plist",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>CFBundleVersion</key><string>" + version + "</string></dict></plist>\n");
  }

  // Members are built in this order: services_ needs root_ and clock_, and helper_ needs
  // services_. Moving one above what it is built from would hand over an object not yet
  // constructed.
  quiltest::ScratchRoot root_;
  FixedClock clock_;
  platform::Services services_ = quiltest::withClock(root_.services(), clock_);
  PrsCleanerHelper helper_;
};

TEST_F(PrsCleanerHelperTest, FreshLogStartsWithAnEmptyLineAndEachEntryOnItsOwnLine) {
  helper_.writeLog("CleanerHelper: first");
  helper_.writeLog("CleanerHelper: second");
  // The line break comes before an entry, not after it, so a new log opens with an empty line and
  // ends without a break.
  EXPECT_EQ(sharedLog(), "\n2026-18-12 - CleanerHelper: first\n2026-18-12 - CleanerHelper: second");
}

TEST_F(PrsCleanerHelperTest, LogNeverReadsOrWritesThroughALinkAtItsPath) {
  // The target lies beside the scratch root, not in it, and the process id in its name keeps
  // parallel runs apart.
  const std::filesystem::path outside =
      std::filesystem::path(root_.hostRoot()).parent_path() /
      ("quil-outside-" + std::to_string(getpid()));
  { std::ofstream(outside) << "secret"; }
  std::filesystem::create_symlink(outside, root_.host("/private/tmp/QuilCleanerTool.log"));

  helper_.writeLog("CleanerHelper: entry");

  // The link has to give way to a regular file. The log then holds the new entry alone, so nothing
  // was read through the link, and the target keeps its text, so nothing was written through it.
  EXPECT_FALSE(std::filesystem::is_symlink(root_.host("/private/tmp/QuilCleanerTool.log")));
  EXPECT_EQ(sharedLog(), "\n2026-18-12 - CleanerHelper: entry");
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
  std::filesystem::remove(outside);
}

TEST_F(PrsCleanerHelperTest, BundleMajorVersion) {
  // The major number is the part before the first dot, and it counts only when the version has at
  // least two dots: "11.0.3" gives 11, "11.0" and "7" give -1. A first part that is no number
  // gives 0, while later parts may be anything, as "3.a.b.c" gives 3.
  const std::pair<const char*, int> cases[] = {
      {"11.0.3", 11}, {"11.0", -1}, {"21.001.20145", 21}, {"X.1.2", 0}, {"7", -1}, {"3.a.b.c", 3},
  };
  for (const auto& [version, major] : cases) {
    const std::string bundle = std::string("/Applications/V") + version + ".app";
    writeInfo(bundle, version);
    EXPECT_EQ(helper_.getBundleMajorVersion(bundle), major) << version;
  }
  // A missing bundle and a bundle without Info.plist both answer -1, the same as a version with
  // too few parts.
  EXPECT_EQ(helper_.getBundleMajorVersion("/Applications/Missing.app"), -1);
  root_.makeFolder("/Applications/NoInfo.app");
  EXPECT_EQ(helper_.getBundleMajorVersion("/Applications/NoInfo.app"), -1);
}

TEST_F(PrsCleanerHelperTest, DeleteAtPathLogsEachOutcome) {
  root_.writeFile("/Library/Caches/Quillar/a/b.txt", "x");
  std::filesystem::create_symlink("/nowhere", root_.host("/Library/Caches/dangling"));

  helper_.deleteAtPath("/Library/Caches/Quillar");
  // The second call finds nothing left and must log that instead of a second removal.
  helper_.deleteAtPath("/Library/Caches/Quillar");
  helper_.deleteAtPath("/Library/Caches/dangling");

  EXPECT_FALSE(std::filesystem::exists(root_.host("/Library/Caches/Quillar")));
  // A link whose target is missing counts as a missing file, so it is logged as such and stays
  // where it is.
  EXPECT_TRUE(std::filesystem::is_symlink(root_.host("/Library/Caches/dangling")));
  EXPECT_EQ(
      sharedLog(),
      "\n2026-18-12 - CleanerHelper: Removed [/Library/Caches/Quillar]"
      "\n2026-18-12 - CleanerHelper: FileMissing: Could not remove [/Library/Caches/Quillar]"
      "\n2026-18-12 - CleanerHelper: FileMissing: Could not remove [/Library/Caches/dangling]");
}

TEST_F(PrsCleanerHelperTest, DeleteAtPathReportsTheErrorDescription) {
  // Even root cannot remove a mount point.
  quiltest::ScopedMount busy("tmpfs", root_.host("/Library/Busy"));
  if (!busy.mounted()) GTEST_SKIP() << busy.failure();
  helper_.deleteAtPath("/Library/Busy");
  EXPECT_TRUE(std::filesystem::is_directory(root_.host("/Library/Busy")));
  const std::string log = sharedLog();
  const std::string head = "\n2026-18-12 - CleanerHelper: Error removing file [/Library/Busy]. Error=[";
  // This must stop the test on a mismatch, since substr throws when the log is shorter than the
  // head.
  ASSERT_THAT(log, StartsWith(head));
  // The text after the head has to end the bracket but not begin with it, which means the error
  // description is not empty.
  EXPECT_THAT(log.substr(head.size()), AllOf(EndsWith("]"), Not(StartsWith("]"))));
}

TEST_F(PrsCleanerHelperTest, SelfRemovalDeletesBothFilesAndLogsEachMissingOne) {
  root_.writeFile("/Library/LaunchDaemons/com.korvath.Perusa.CleanerHelper.plist", "x");
  root_.writeFile("/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper", "x");

  helper_.removePrivilegedHelperFromLaunchd();
  EXPECT_FALSE(std::filesystem::exists(root_.host("/Library/LaunchDaemons/com.korvath.Perusa.CleanerHelper.plist")));
  EXPECT_FALSE(std::filesystem::exists(root_.host("/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper")));
  // Removals that succeed leave no line. The second call logs two, so a missing plist does not
  // keep the helper file from being tried.
  EXPECT_EQ(sharedLog(), "");

  helper_.removePrivilegedHelperFromLaunchd();
  EXPECT_EQ(sharedLog(),
            "\n2026-18-12 - CleanerHelper: Unable to remove launchd plist"
            "\n2026-18-12 - CleanerHelper: Unable to remove the privileged helper");
}

}  // namespace
