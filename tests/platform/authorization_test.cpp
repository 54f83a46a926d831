/*
 * Checks how the simulated machine answers a request for a right from its rules file. Each case
 * writes a file, or none, into a scratch root and asks for the same right through the
 * authorization service. A file, rights table or entry that is absent leaves the default, which
 * grants; one that is present but malformed denies.
 */
#include "platform/authorization.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/hosted/conventions/paths.h"
#include "platform/plist.h"
#include "tests/support/scratch_root.h"

namespace platform {
namespace {

using hosted::conventions::kAuthorizationRulesPath;

constexpr const char* kBless = "com.apple.ServiceManagement.blesshelper";

// Nests with ruleOf: rightsFile of an entry for kBless holding ruleOf("deny") gives rights, then
// kBless, then rule, then "deny".
plist::Value rightsFile(plist::Value rights) { return plist::Dictionary{{"rights", rights}}; }
plist::Value ruleOf(plist::Value rule) { return plist::Dictionary{{"rule", rule}}; }

struct RulesCase {
  const char* name;
  // An empty value skips the writing, which differs from a file that is there without a rights
  // table.
  std::optional<plist::Value> rules;  // none: no rules file
  AuthorizationStatus expected;
};

class AuthorizationTest : public ::testing::TestWithParam<RulesCase> {
 protected:
  quiltest::ScratchRoot root;
};

TEST_P(AuthorizationTest, AnswersTheRuleOfTheRight) {
  if (GetParam().rules) {
    root.makeFolder("/private/etc");
    ASSERT_TRUE(plist::writeFile(root.files(), kAuthorizationRulesPath, *GetParam().rules,
                                 plist::Format::Xml));
  }
  EXPECT_EQ(root.services().authorization.createWithRight(kBless), GetParam().expected);
}

// Rule names are compared exactly, so "Allow" with a capital is unknown and denies. "NoEntry"
// denies another right, which must not affect the one asked for.
INSTANTIATE_TEST_SUITE_P(
    Rules, AuthorizationTest,
    testing::Values(
        RulesCase{"NoFile", std::nullopt, kAuthorizationSuccess},
        RulesCase{"NoRights", plist::Dictionary{{"version", 1}}, kAuthorizationSuccess},
        RulesCase{"NoEntry", rightsFile(plist::Dictionary{{"other.right", ruleOf("deny")}}),
                  kAuthorizationSuccess},
        // Whatever is malformed refuses; nothing grants by accident.
        RulesCase{"UnknownRule", rightsFile(plist::Dictionary{{kBless, ruleOf("Allow")}}),
                  kAuthorizationDenied},
        RulesCase{"RuleNotText", rightsFile(plist::Dictionary{{kBless, ruleOf(true)}}),
                  kAuthorizationDenied},
        RulesCase{"EntryWithoutRule", rightsFile(plist::Dictionary{{kBless, plist::Dictionary{}}}),
                  kAuthorizationDenied},
        RulesCase{"EntryNotADictionary", rightsFile(plist::Dictionary{{kBless, "allow"}}),
                  kAuthorizationDenied},
        RulesCase{"RightsNotADictionary", rightsFile(plist::Array{kBless}), kAuthorizationDenied},
        RulesCase{"FileNotADictionary", plist::Array{}, kAuthorizationDenied}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AuthorizationFile, ThatCannotBeReadRefuses) {
  quiltest::ScratchRoot root;
  root.writeFile(std::string(kAuthorizationRulesPath), "<?xml not a property list");
  EXPECT_EQ(root.services().authorization.createWithRight(kBless), kAuthorizationDenied);
  // The file has to go first, as a folder cannot be made at a path that a file occupies. A folder
  // there is something present but unreadable, so it denies rather than counting as no file.
  std::filesystem::remove(root.host(std::string(kAuthorizationRulesPath)));
  root.makeFolder(std::string(kAuthorizationRulesPath));
  EXPECT_EQ(root.services().authorization.createWithRight(kBless), kAuthorizationDenied);
}

}  // namespace
}  // namespace platform
