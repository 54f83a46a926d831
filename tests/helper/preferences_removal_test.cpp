// The track's key in each user's preferences goes, deleted by the file's
// owner through sudo and defaults; nothing the remover is pointed at through
// a planted link is edited.
#include <filesystem>

#include "platform/plist.h"
#include "tests/helper/remover_fixture.h"

namespace {

using platform::plist::Dictionary;
using platform::plist::Format;
using platform::plist::Value;
using quiltest::eventually;
using quiltest::RemoverTest;
using testing::HasSubstr;

// The same name is spelled out in preferencesOf(). The two must stay equal, or SetUp writes one
// file while the tests delete from and read another.
constexpr const char* kDomain = "com.korvath.Quillar.Pro";

// The path as the simulated machine knows it. Calls that go straight to std::filesystem have to
// pass it through machine.host() first.
std::string preferencesOf(std::string_view user) {
  return "/Users/" + std::string(user) + "/Library/Preferences/com.korvath.Quillar.Pro.plist";
}

class PreferencesRemovalTest : public RemoverTest {
 protected:
  // A skip raised inside skipUnlessRoot() leaves only that function, so SetUp has to ask
  // IsSkipped() itself before it touches the machine.
  void SetUp() override {
    skipUnlessRoot();
    if (IsSkipped()) return;
    for (const char* user : {"alice", "bob"}) {
      // Alice's file is XML and bob's binary, so both formats are edited. The std::string makes
      // this a comparison of text, since two char pointers would be compared by address.
      machine.setUserPref(user, kDomain, "KX", Value(Dictionary{{"Recent", "a.pdf"}}),
                          user == std::string("bob") ? Format::Binary : Format::Xml);
      // A second key that has to survive, which tells removing one key apart from deleting or
      // emptying the file.
      machine.setUserPref(user, kDomain, "Classic", Value("kept"));
    }
  }

  // Reads the file anew on each call, so it can be polled while a deletion is still running.
  bool hasKey(const std::string& path, const char* key) const {
    return machine.readPlist(path).value.find(key) != nullptr;
  }
  bool keyGone(const std::string& path) const { return !hasKey(path, "KX"); }
};

// "Shared" stands for a folder under /Users without a preference file: its call adds a log line
// and nothing else.
TEST_F(PreferencesRemovalTest, OnlyTheTracksKeyGoesFromEachUsersFile) {
  remover.deleteApplicationPreferencesHiveFromPlist(preferencesOf("alice"));
  remover.deleteApplicationPreferencesHiveFromPlist(preferencesOf("bob"));
  remover.deleteApplicationPreferencesHiveFromPlist(preferencesOf("Shared"));

  for (const char* user : {"alice", "bob"}) {
    // The call may return before the key is gone, so the result is polled. The assertion ends the
    // test here if the key stays, before the contents are compared.
    ASSERT_TRUE(eventually([&] { return keyGone(preferencesOf(user)); })) << user;
    const auto contents = machine.readPlist(preferencesOf(user));
    EXPECT_EQ(contents.value, Value(Dictionary{{"Classic", "kept"}})) << user;
    // An edit made as root could leave the file in root's hands, where its user could no longer
    // change it.
    EXPECT_EQ(machine.ownerName(preferencesOf(user)), user);
  }
  EXPECT_EQ(machine.readPlist(preferencesOf("bob")).format, Format::Binary);
  // The whole log is compared, so the two successful deletions must have written nothing to it.
  EXPECT_EQ(uninstallLog(), "FileMissing " + preferencesOf("Shared") + ".\n");
}

TEST_F(PreferencesRemovalTest, WithoutATrackNothingIsStarted) {
  remover.context().copy.track.reset();
  remover.deleteApplicationPreferencesHiveFromPlist(preferencesOf("alice"));
  // A later deletion that is waited for shows the first started nothing.
  remover.context().copy.track = "KX";
  remover.deleteApplicationPreferencesHiveFromPlist(preferencesOf("bob"));
  ASSERT_TRUE(eventually([&] { return keyGone(preferencesOf("bob")); }));

  // Looked at only after bob's key has gone. Right after the first call the key would still be
  // there even if a deletion had been started.
  EXPECT_TRUE(hasKey(preferencesOf("alice"), "KX"));
  EXPECT_EQ(uninstallLog(), "Skipped " + preferencesOf("alice") + ": no track name.\n");
}

// A user may turn their preference file, or a folder on the way to it, into a
// link to a file of root's; root's file keeps its key.
// A hard link in alice's folder to root's own preferences: run as the
// file's owner, the key would go from root's file.
TEST_F(PreferencesRemovalTest, AHardLinkToAFileKeptElsewhereIsNotEdited) {
  const std::string rootsFile = "/Library/Preferences/com.korvath.Quillar.Pro.plist";
  ASSERT_TRUE(platform::plist::writeFile(machine.files(), rootsFile,
                                         Value(Dictionary{{"KX", "root's"}}), Format::Xml));
  // create_hard_link fails when the new name already exists, so the file from SetUp has to go
  // first.
  std::filesystem::remove(machine.host(preferencesOf("alice")));
  // Both names now lead to one file with one owner, root. Alice's path is still a regular file, so
  // a test for symbolic links alone would not notice it.
  std::filesystem::create_hard_link(machine.host(rootsFile), machine.host(preferencesOf("alice")));

  remover.deleteApplicationPreferencesHiveFromPlist(preferencesOf("alice"));
  // Bob's file is untouched, so its deletion goes through and serves as the signal that alice's
  // has had its time.
  remover.deleteApplicationPreferencesHiveFromPlist(preferencesOf("bob"));
  ASSERT_TRUE(eventually([&] { return keyGone(preferencesOf("bob")); }));

  EXPECT_TRUE(hasKey(rootsFile, "KX"));
  EXPECT_THAT(uninstallLog(), testing::StartsWith("Error processing " + preferencesOf("alice") +
                                                  ": it is a hard link to a file kept "
                                                  "elsewhere.\n"));
}

struct PlantedCase {
  const char* name;
  const char* link;  // planted by alice
  const char* target;
  // The text expected in the log between the path and the closing full stop.
  const char* reason;
  friend void PrintTo(const PlantedCase& test, std::ostream* out) { *out << test.name; }
};

class PlantedPreferences : public PreferencesRemovalTest,
                           public testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedPreferences, AreNotEdited) {
  ASSERT_TRUE(platform::plist::writeFile(machine.files(),
                                         "/Library/Preferences/com.korvath.Quillar.Pro.plist",
                                         Value(Dictionary{{"KX", "root's"}}), Format::Xml));
  // remove_all because the link takes the place of a single file in one case and of the whole
  // Preferences folder in the other.
  std::filesystem::remove_all(machine.host(GetParam().link));
  plantLink(GetParam().link, GetParam().target, "alice");

  remover.deleteApplicationPreferencesHiveFromPlist(preferencesOf("alice"));
  remover.deleteApplicationPreferencesHiveFromPlist(preferencesOf("bob"));
  ASSERT_TRUE(eventually([&] { return keyGone(preferencesOf("bob")); }));

  EXPECT_TRUE(hasKey("/Library/Preferences/com.korvath.Quillar.Pro.plist", "KX"));
  EXPECT_EQ(uninstallLog(),
            "Error processing " + preferencesOf("alice") + ": " + GetParam().reason + ".\n");
}

// In the second case the file name itself is no link: alice's Preferences folder leads to
// /Library/Preferences, where the same file name is root's. Checking only the last part of the
// path would miss it.
INSTANTIATE_TEST_SUITE_P(
    Links, PlantedPreferences,
    testing::Values(
        PlantedCase{
            "TheFileItself", "/Users/alice/Library/Preferences/com.korvath.Quillar.Pro.plist",
            "/Library/Preferences/com.korvath.Quillar.Pro.plist", "it is not a regular file"},
        PlantedCase{"AFolderOnTheWay", "/Users/alice/Library/Preferences", "/Library/Preferences",
                    "The path “/Users/alice/Library/Preferences/com.korvath.Quillar.Pro.plist” "
                    "passes through “/Users/alice/Library/Preferences”, a symbolic link that "
                    "another user made."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
