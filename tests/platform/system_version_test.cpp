/*
 * Installs version files in a scratch root and asks the system version service whether the running
 * system is at least a given version. One group of cases checks the comparison itself; the others
 * check that a version that cannot be read answers false. Each question goes through the root's
 * services, so the answer rests on the file as it stands at that moment.
 */
#include "platform/system_version.h"

#include <gtest/gtest.h>

#include "platform/hosted/conventions/paths.h"
#include "platform/plist.h"
#include "tests/support/scratch_root.h"

namespace platform {
namespace {

using hosted::conventions::kSystemVersionPath;

class SystemVersionTest : public ::testing::Test {
 protected:
  // Takes a property list value rather than a string, so that a test can also install a version of
  // the wrong type. A failed ASSERT leaves only this helper, not the test that called it.
  void installVersion(const plist::Value& productVersion) {
    root_.makeFolder("/System/Library/CoreServices");
    const plist::Value file =
        plist::Dictionary{{"ProductName", "macOS"}, {"ProductVersion", productVersion}};
    ASSERT_TRUE(plist::writeFile(root_.files(), kSystemVersionPath, file, plist::Format::Xml));
  }

  quiltest::ScratchRoot root_;
};

TEST_F(SystemVersionTest, ComparesFieldByField) {
  struct Case {
    const char* running;
    OperatingSystemVersion asked;
    bool atLeast;
  };
  // Missing fields count as zero: "10.14" reaches 10.14.0 but not 10.14.1. Fields compare as
  // numbers and the first difference decides, so 10.14.6 is above 10.9.0, where comparing text
  // would put 9 above 14.
  const Case cases[] = {
      {"10.14", {10, 12, 0}, true},    {"10.14", {10, 14, 0}, true},
      {"10.14", {10, 14, 1}, false},   {"10.14", {10, 15, 0}, false},
      {"10.14", {9, 99, 99}, true},    {"10.14", {11, 0, 0}, false},
      {"10.14.6", {10, 14, 6}, true},  {"10.14.6", {10, 14, 7}, false},
      {"10.14.6", {10, 9, 0}, true},   {"14.5", {14, 5, 0}, true},
      {"14.5", {14, 4, 9}, true},      {"14.5", {14, 6, 0}, false},
      {"14", {14, 0, 0}, true},        {"14", {14, 0, 1}, false},
  };
  for (const Case& c : cases) {
    installVersion(c.running);
    EXPECT_EQ(root_.services().systemVersion.isOperatingSystemAtLeastVersion(c.asked), c.atLeast)
        << c.running << " >= " << c.asked.major << "." << c.asked.minor << "." << c.asked.patch;
  }
}

TEST_F(SystemVersionTest, MissingFileAnswersFalse) {
  // Any readable version is at least 0.0.0, so false here can only mean that no version was found.
  // The tests below ask the same question for that reason.
  EXPECT_FALSE(root_.services().systemVersion.isOperatingSystemAtLeastVersion({0, 0, 0}));
}

TEST_F(SystemVersionTest, UnreadableVersionAnswersFalse) {
  // The strings have empty, non-numeric, signed or too many fields, or a leading blank. The last
  // entry is an integer, which is refused although 14 would be fine as text.
  const plist::Value unusable[] = {"", "abc", "10.", "10..1", "10.x", "-1.0", "10.14.6.1",
                                   " 10.14", 14};
  for (const plist::Value& version : unusable) {
    installVersion(version);
    EXPECT_FALSE(root_.services().systemVersion.isOperatingSystemAtLeastVersion({0, 0, 0}))
        << (version.isString() ? *version.asString() : "integer");
  }
  root_.writeFile(kSystemVersionPath, "<plist><dict><key>ProductVersion</key>");
  EXPECT_FALSE(root_.services().systemVersion.isOperatingSystemAtLeastVersion({0, 0, 0}));
  // This file is a valid property list that merely lacks the version key, unlike the cut-off XML
  // before it.
  ASSERT_TRUE(plist::writeFile(root_.files(), kSystemVersionPath,
                               plist::Dictionary{{"ProductName", "macOS"}}, plist::Format::Binary));
  EXPECT_FALSE(root_.services().systemVersion.isOperatingSystemAtLeastVersion({0, 0, 0}));
}

}  // namespace
}  // namespace platform
