/*
 * Tests MigrateUserPrefs, which copies listed sub-keys of one preference key from a source domain
 * to a destination domain. The fixture points HOME at alice's folder, stores preferences for her
 * on a simulated machine, and reads the resulting files back directly. Values already in the
 * destination win, and unrelated keys in its file survive. Unaccepted domains, a source without a
 * dictionary under the key and an unreadable destination make the call return false, with a
 * matching log message and no change to the destination. HOME belongs to the whole process, so the
 * fixture puts it back after each test.
 */
#include <stdlib.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Installers/Common/src/InstallerUtils.h"
#include "tests/installer/installer_test_support.h"

namespace {

namespace plist = platform::plist;
using installertest::systemLogMessages;
using installertest::writePlist;
using ::testing::ElementsAre;

constexpr const char* kPerusa = "com.korvath.Perusa";
constexpr const char* kQuillar = "com.korvath.Quillar.Pro";
constexpr const char* kInvalidMessage = "Invalid bundle IDs provided for pref migration";
constexpr const char* kNoSourceMessage =
    "WARNING: Cannot do user pref migation operation. Source preferences do not exist";

// Builds the path at which a domain's preferences are expected: "/Users/alice" and
// "com.korvath.Perusa" give /Users/alice/Library/Preferences/com.korvath.Perusa.plist.
std::string preferenceFile(std::string_view home, std::string_view domain) {
  return std::string(home) + "/Library/Preferences/" + std::string(domain) + ".plist";
}

// Runs as alice: HOME names her home, as it would for her own process.
class UserPrefsMigrationTest : public ::testing::Test {
 protected:
  UserPrefsMigrationTest() {
    // Copies the text before HOME is changed, because the pointer from getenv may no longer be
    // valid after setenv.
    if (const char* home = ::getenv("HOME")) previousHome_ = home;
    ::setenv("HOME", kHome, 1);
  }
  // Also covers the test that unsets HOME itself. Restoring an originally absent HOME as an empty
  // string would not be the same, hence the two branches.
  ~UserPrefsMigrationTest() override {
    if (previousHome_)
      ::setenv("HOME", previousHome_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

  // Stores value under kKey in alice's domain. An empty format leaves the choice to the machine,
  // so tests that check the format later pass one or assert it first.
  void setPref(const char* domain, const plist::Value& value,
               std::optional<plist::Format> format = {}) {
    machine_.setUserPref("alice", domain, kKey, value, format);
  }
  // Returns the parsed file as a whole, with its format and all its keys, not just the part under
  // kKey.
  plist::Parsed prefs(const char* domain) const {
    return machine_.readPlist(preferenceFile(kHome, domain));
  }

  static constexpr const char* kHome = "/Users/alice";
  static constexpr const char* kKey = "ViewerSettings";
  quiltest::TestMachine machine_;
  // Empty when HOME was not set before the test.
  std::optional<std::string> previousHome_;
};

TEST_F(UserPrefsMigrationTest, CopiesMissingSubKeysAndKeepsTheDestinationsValues) {
  // The source covers the different fates of a sub-key: Zoom is missing from the destination and
  // is copied as 150, Theme exists there and stays "Light", and Unlisted is left behind because
  // the call does not name it. NotInSource is named but has no value here, so it adds nothing.
  setPref(kPerusa, plist::Dictionary{{"Zoom", plist::Value(150)},
                                     {"Theme", plist::Value("Dark")},
                                     {"Unlisted", plist::Value(true)}});
  setPref(kQuillar, plist::Dictionary{{"Theme", plist::Value("Light")},
                                      {"Own", plist::Value(1)}},
          plist::Format::Binary);
  // A second key in the same file, to show that the migration changes only what lies under kKey.
  machine_.setUserPref("alice", kQuillar, "OtherKey", plist::Value("kept"));

  EXPECT_TRUE(MigrateUserPrefs(machine_.services(), kPerusa, kQuillar, kKey,
                               {"Zoom", "Theme", "NotInSource"}));

  const plist::Parsed result = prefs(kQuillar);
  // The destination was stored as binary, so a rewrite that fell back to XML would fail here.
  EXPECT_EQ(result.format, plist::Format::Binary);
  EXPECT_EQ(result.value, plist::Value(plist::Dictionary{
                              {kKey, plist::Dictionary{{"Zoom", plist::Value(150)},
                                                       {"Theme", plist::Value("Light")},
                                                       {"Own", plist::Value(1)}}},
                              {"OtherKey", plist::Value("kept")}}));
  // The leading space and the two spaces before "to" are part of the expected text. ElementsAre
  // also requires this to be the only message.
  EXPECT_THAT(systemLogMessages(machine_),
              ElementsAre(" Copied user preferences from com.korvath.Perusa  to "
                          "com.korvath.Quillar.Pro"));
}

TEST_F(UserPrefsMigrationTest, StartsTheDestinationWhenItHasNothing) {
  setPref(kQuillar, plist::Dictionary{{"Zoom", plist::Value(75)}}, plist::Format::Xml);
  // The destination file exists but has no kKey, so the dictionary under it must be created beside
  // OtherKey. The direction is also the reverse of the previous test, from kQuillar to kPerusa.
  machine_.setUserPref("alice", kPerusa, "OtherKey", plist::Value("kept"));
  ASSERT_EQ(prefs(kPerusa).format, plist::Format::Xml);

  EXPECT_TRUE(MigrateUserPrefs(machine_.services(), kQuillar, kPerusa, kKey, {"Zoom"}));

  EXPECT_EQ(prefs(kPerusa).format, plist::Format::Xml);
  EXPECT_EQ(prefs(kPerusa).value,
            plist::Value(plist::Dictionary{{kKey, plist::Dictionary{{"Zoom", plist::Value(75)}}},
                                           {"OtherKey", plist::Value("kept")}}));
}

TEST_F(UserPrefsMigrationTest, CreatesAMissingDestinationDomain) {
  setPref(kPerusa, plist::Dictionary{{"Zoom", plist::Value(150)}});
  ASSERT_FALSE(machine_.exists(preferenceFile(kHome, kQuillar)));

  EXPECT_TRUE(MigrateUserPrefs(machine_.services(), kPerusa, kQuillar, kKey, {"Zoom"}));

  EXPECT_EQ(prefs(kQuillar).value,
            plist::Value(plist::Dictionary{{kKey, plist::Dictionary{{"Zoom", plist::Value(150)}}}}));
  // A newly created preferences file must be readable and writable by its owner only.
  EXPECT_EQ(machine_.fileMode(preferenceFile(kHome, kQuillar)), 0600u);
}

TEST_F(UserPrefsMigrationTest, AcceptsTheSameDomainOnBothSides) {
  const plist::Dictionary settings{{"Zoom", plist::Value(150)}};
  setPref(kQuillar, settings);

  // Each sub-key found in the source is already in the destination when both are one domain, so
  // the call succeeds and the value stays as it was.
  EXPECT_TRUE(MigrateUserPrefs(machine_.services(), kQuillar, kQuillar, kKey, {"Zoom"}));
  EXPECT_EQ(prefs(kQuillar).value, plist::Value(plist::Dictionary{{kKey, settings}}));
}

TEST_F(UserPrefsMigrationTest, RefusesOtherDomains) {
  setPref(kPerusa, plist::Dictionary{{"Zoom", plist::Value(150)}});
  struct Case {
    const char* source;
    const char* destination;
  };
  // Each pair spoils one side only: a shortened identifier as destination, the same as source, an
  // empty destination, and a source that differs just in the case of one letter. Matching must
  // therefore be exact and cover both arguments.
  const Case cases[] = {
      {kPerusa, "com.korvath.Quillar"},
      {"com.korvath.Quillar", kQuillar},
      {kPerusa, ""},
      {"com.korvath.perusa", kQuillar},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(MigrateUserPrefs(machine_.services(), c.source, c.destination, kKey, {"Zoom"}))
        << c.source << " -> " << c.destination;

  // Exactly one message per pair. The second and fourth pairs name domains without preferences, so
  // the identifiers must be checked before the source is looked up.
  EXPECT_THAT(systemLogMessages(machine_),
              ElementsAre(kInvalidMessage, kInvalidMessage, kInvalidMessage, kInvalidMessage));
  EXPECT_FALSE(machine_.exists(preferenceFile(kHome, "com.korvath.Quillar")));
  EXPECT_FALSE(machine_.exists(preferenceFile(kHome, kQuillar)));
}

TEST_F(UserPrefsMigrationTest, NeedsADictionaryInTheSource) {
  setPref(kQuillar, plist::Dictionary{{"Zoom", plist::Value(75)}});
  // The destination as it stood before the refused calls, for the comparison at the end.
  const plist::Parsed before = prefs(kQuillar);

  EXPECT_FALSE(MigrateUserPrefs(machine_.services(), kPerusa, kQuillar, kKey, {"Zoom"}))
      << "no source domain";
  // Creates the source domain without kKey, the next state after having no domain at all. The
  // steps build on each other: text then goes under the key, and finally the whole file is
  // replaced by something unreadable.
  machine_.setUserPref("alice", kPerusa, "OtherKey", plist::Value(1));
  EXPECT_FALSE(MigrateUserPrefs(machine_.services(), kPerusa, kQuillar, kKey, {"Zoom"}))
      << "no key in the source";
  setPref(kPerusa, plist::Value("Zoom"));
  EXPECT_FALSE(MigrateUserPrefs(machine_.services(), kPerusa, kQuillar, kKey, {"Zoom"}))
      << "a text under the key";
  machine_.writeFile(preferenceFile(kHome, kPerusa), "not a property list");
  EXPECT_FALSE(MigrateUserPrefs(machine_.services(), kPerusa, kQuillar, kKey, {"Zoom"}))
      << "unreadable source";

  // The log accumulates over the four calls, so each kind of unusable source must have reported
  // the same message once.
  EXPECT_THAT(systemLogMessages(machine_),
              ElementsAre(kNoSourceMessage, kNoSourceMessage, kNoSourceMessage, kNoSourceMessage));
  EXPECT_EQ(prefs(kQuillar).value, before.value);
}

TEST_F(UserPrefsMigrationTest, LeavesAnUnreadableDestinationAlone) {
  setPref(kPerusa, plist::Dictionary{{"Zoom", plist::Value(150)}});
  // The source is valid, so the refusal can only come from the destination. Treating this file as
  // empty and writing a new one would destroy its contents.
  machine_.writeFile(preferenceFile(kHome, kQuillar), "not a property list");

  EXPECT_FALSE(MigrateUserPrefs(machine_.services(), kPerusa, kQuillar, kKey, {"Zoom"}));

  EXPECT_EQ(machine_.readFile(preferenceFile(kHome, kQuillar)), "not a property list");
  const auto messages = systemLogMessages(machine_);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], ::testing::StartsWith("Cannot open user preferences " +
                                                 std::string(kQuillar) + ", error : "));
}

TEST_F(UserPrefsMigrationTest, KeepsTheOwnerAndModeOfAReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to alice needs root";
  setPref(kPerusa, plist::Dictionary{{"Zoom", plist::Value(150)}});
  // An empty dictionary under kKey gives the migration an existing file to replace while still
  // leaving Zoom to be copied.
  setPref(kQuillar, plist::Dictionary{});
  // Without this the later owner check could not tell a preserved owner from one that was never
  // alice.
  ASSERT_EQ(machine_.ownerName(preferenceFile(kHome, kQuillar)), "alice");
  // Remembers whatever mode the file has now; the test requires it to be unchanged, not to be a
  // particular value.
  const std::uint32_t mode = machine_.fileMode(preferenceFile(kHome, kQuillar));

  EXPECT_TRUE(MigrateUserPrefs(machine_.services(), kPerusa, kQuillar, kKey, {"Zoom"}));

  EXPECT_EQ(machine_.ownerName(preferenceFile(kHome, kQuillar)), "alice");
  EXPECT_EQ(machine_.fileMode(preferenceFile(kHome, kQuillar)), mode);
  EXPECT_EQ(prefs(kQuillar).value,
            plist::Value(plist::Dictionary{{kKey, plist::Dictionary{{"Zoom", plist::Value(150)}}}}));
}

TEST_F(UserPrefsMigrationTest, WithoutHomeUsesTheUserDatabase) {
  if (::geteuid() != 0) GTEST_SKIP() << "the machine's user database knows root, not this user";
  ::unsetenv("HOME");
  // With HOME unset and the process running as root, the home folder has to come from the user
  // database, here /var/root. The source exists only there, so success already shows which folder
  // was searched.
  writePlist(machine_, preferenceFile("/var/root", kPerusa),
             plist::Dictionary{{kKey, plist::Dictionary{{"Zoom", plist::Value(150)}}}});

  EXPECT_TRUE(MigrateUserPrefs(machine_.services(), kPerusa, kQuillar, kKey, {"Zoom"}));

  EXPECT_EQ(machine_.readPlist(preferenceFile("/var/root", kQuillar)).value,
            plist::Value(plist::Dictionary{{kKey, plist::Dictionary{{"Zoom", plist::Value(150)}}}}));
  // Confirms that the result did not also land in the home named by HOME earlier.
  EXPECT_FALSE(machine_.exists(preferenceFile(kHome, kQuillar)));
}

}  // namespace
