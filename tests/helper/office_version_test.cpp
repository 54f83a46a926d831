// Which Office copies count as 64-bit, by the fields of "CFBundleVersion".
#include <gtest/gtest.h>

#include <optional>

#include "cleaner-helper/office/OfficeVersion.h"

namespace {

namespace plist = platform::plist;

// Feeds version texts through OfficeVersionFields, which splits them into numbers, and through
// Is64BitOfficeVersion, which judges those numbers. The table holds values around the limits, and
// a second test checks the splitting by itself.
struct VersionCase {
  std::optional<const char*> version;  // none: no "CFBundleVersion"
  bool is64Bit;
  // GoogleTest finds this by argument lookup and prints the version in its messages in place of
  // the raw bytes of the struct.
  friend void PrintTo(const VersionCase& test, std::ostream* out) {
    *out << (test.version ? *test.version : "(none)");
  }
};

class SixtyFourBitRule : public testing::TestWithParam<VersionCase> {};

TEST_P(SixtyFourBitRule, DecidesByMajorMinorAndBuild) {
  plist::Dictionary info{{"CFBundleIdentifier", "com.microsoft.Word"}};
  if (GetParam().version) info["CFBundleVersion"] = *GetParam().version;
  EXPECT_EQ(Is64BitOfficeVersion(OfficeVersionFields(info)), GetParam().is64Bit);
}

INSTANTIATE_TEST_SUITE_P(Versions, SixtyFourBitRule,
                         testing::Values(VersionCase{"16.0.1", true}, VersionCase{"15.25", true},
                                         VersionCase{"15.25.16081800", false},
                                         VersionCase{"15.25.16081900", true},
                                         VersionCase{"15.26.1", true},
                                         VersionCase{"15.24.9", false}, VersionCase{"15", false},
                                         VersionCase{"14.7.7", false},
                                         VersionCase{std::nullopt, false},
                                         // Fields count by their leading digits.
                                         VersionCase{"16b1", true}, VersionCase{"15.26x", true},
                                         VersionCase{"15.x.1", false}, VersionCase{"", false}));

TEST(OfficeVersionFields, ReadEachFieldByItsLeadingDigits) {
  EXPECT_EQ(OfficeVersionFields({{"CFBundleVersion", "15.25.16081800"}}),
            (std::vector<std::int64_t>{15, 25, 16081800}));
  EXPECT_EQ(OfficeVersionFields({{"CFBundleVersion", "16.beta.3rc"}}),
            (std::vector<std::int64_t>{16, 0, 3}));
  EXPECT_TRUE(OfficeVersionFields({{"CFBundleVersion", 16}}).empty()) << "not a text";
}

}  // namespace
