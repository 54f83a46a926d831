#include "platform/users.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/hosted/conventions/paths.h"
#include "tests/platform/outside_folder.h"
#include "tests/support/scratch_root.h"

namespace platform {
namespace {

using hosted::conventions::kGroupPath;
using hosted::conventions::kPasswdPath;

// Bob's record ends in a carriage return and the last record has no newline at all; both must
// still be read. The last one also has an empty full name, so empty fields keep their place.
// "broken" has no numeric uid, and "short" ends after its uid.
constexpr std::string_view kPasswd =
    "##\n"
    "# User Database\n"
    "##\n"
    "nobody:*:-2:-2:Unprivileged User:/var/empty:/usr/bin/false\n"
    "root:*:0:0:System Administrator:/var/root:/bin/sh\n"
    "\n"
    "alice:x:501:20:Alice:/Users/alice:/bin/zsh\n"
    "bob:x:502:20:Bob:/Users/bob:/bin/zsh\r\n"
    "broken:x:notanumber:20:Broken:/Users/broken:/bin/zsh\n"
    "short:x:503\n"
    "alice:x:600:20:Second Alice:/Users/alice2:/bin/zsh\n"
    "last:x:504:80::/Users/last:/bin/zsh";

// Here "bad" has no numeric gid, "nogroup" a negative one, and the last record again lacks its
// newline.
constexpr std::string_view kGroup =
    "# Group Database\n"
    "nogroup:*:-1:\n"
    "wheel:*:0:root\n"
    "staff:*:20:root,alice,bob\n"
    "bad:*:x:\n"
    "admin:*:80:root,alice";

class UsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.writeFile(kPasswdPath, kPasswd);
    root.writeFile(kGroupPath, kGroup);
  }
  UserDatabase& users() const { return root.services().users; }

  quiltest::ScratchRoot root;
};

TEST_F(UsersTest, FindsUsersByNameAndId) {
  // Ids are unsigned 32-bit numbers, so the -2 of "nobody" wraps to 2^32 - 2 = 4294967294.
  const struct {
    const char* name;
    std::uint32_t uid;
    std::uint32_t gid;
    const char* home;
  } cases[] = {
      {"root", 0, 0, "/var/root"},      {"alice", 501, 20, "/Users/alice"},
      {"bob", 502, 20, "/Users/bob"},   {"nobody", 4294967294u, 4294967294u, "/var/empty"},
      {"last", 504, 80, "/Users/last"},
  };
  for (const auto& c : cases) {
    const auto byName = users().userNamed(c.name);
    ASSERT_TRUE(byName) << c.name;
    EXPECT_EQ(byName->uid, c.uid) << c.name;
    EXPECT_EQ(byName->gid, c.gid) << c.name;
    EXPECT_EQ(byName->home, c.home) << c.name;
    // The id must lead back to the same record, so both directions of the lookup are checked.
    const auto byId = users().userWithId(c.uid);
    ASSERT_TRUE(byId) << c.uid;
    EXPECT_EQ(byId->name, c.name);
  }
}

TEST_F(UsersTest, SkipsMalformedRecordsAndTakesTheFirstOfDuplicates) {
  EXPECT_FALSE(users().userNamed("broken"));
  EXPECT_FALSE(users().userNamed("short"));
  EXPECT_FALSE(users().userNamed("# User Database"));
  // The blank line in the sample must not count as a user with an empty name.
  EXPECT_FALSE(users().userNamed(""));
  EXPECT_EQ(users().userNamed("alice")->uid, 501u);
  // The second alice record loses only the lookup by name, where 501 came first. Its own id 600 is
  // unique, so it is still found by that id.
  EXPECT_EQ(users().userWithId(600)->name, "alice");
  EXPECT_FALSE(users().userWithId(503));
  EXPECT_FALSE(users().userNamed("carol"));
}

TEST_F(UsersTest, FindsGroupsByNameAndId) {
  // Gid 0 is a real answer and differs from finding no group, which is what the EXPECT_FALSE lines
  // below test for.
  EXPECT_EQ(users().groupIdNamed("wheel"), 0u);
  EXPECT_EQ(users().groupIdNamed("staff"), 20u);
  EXPECT_EQ(users().groupIdNamed("admin"), 80u);
  EXPECT_EQ(users().groupIdNamed("nogroup"), 4294967295u);
  EXPECT_FALSE(users().groupIdNamed("bad"));
  EXPECT_FALSE(users().groupIdNamed("everyone"));
  EXPECT_EQ(users().groupNameWithId(20), "staff");
  EXPECT_EQ(users().groupNameWithId(80), "admin");
  EXPECT_FALSE(users().groupNameWithId(12));
}

// As macOS counts members: by the primary group, or by name in the group's
// list; a name that is not a user's counts for nobody.
TEST_F(UsersTest, TellsGroupMembersByPrimaryGroupOrByName) {
  const struct {
    std::uint32_t uid;
    std::uint32_t gid;
    bool member;
  } cases[] = {
      {501, 80, true},    // alice, named in admin
      {502, 80, false},   // bob, not named
      {504, 80, true},    // last, admin as the primary group only
      {0, 0, true},       // root in wheel
      {502, 20, true},    // bob in staff
      {502, 0, false},    // bob not in wheel
      {9999, 20, false},  // no such user
  };
  for (const auto& c : cases)
    EXPECT_EQ(users().isMemberOfGroup(c.uid, c.gid), c.member) << c.uid << " in " << c.gid;
}

TEST_F(UsersTest, MissingDatabasesKnowNobody) {
  // SetUp has written both files, so they are removed to get the missing state. Lookups must then
  // come back empty, even for root.
  std::filesystem::remove(root.host(kPasswdPath));
  std::filesystem::remove(root.host(kGroupPath));
  EXPECT_FALSE(users().userNamed("root"));
  EXPECT_FALSE(users().userWithId(0));
  EXPECT_FALSE(users().groupIdNamed("wheel"));
  EXPECT_FALSE(users().groupNameWithId(0));
}

// Read afresh each time: a change of the same length, or the file gone,
// is seen by the very next query.
TEST_F(UsersTest, EachQuerySeesTheDatabaseAsItIsThen) {
  // These first queries make sure the original files have been read, so a stale copy would show in
  // the checks that follow.
  ASSERT_EQ(users().userNamed("alice")->uid, 501u);
  ASSERT_EQ(users().groupNameWithId(80), "admin");
  root.writeFile(kPasswdPath, "alice:x:777:20:Alice:/Users/alice:/bin/zsh\n");
  // Gid 80 passes from admin to staff, so an old id lookup would still answer "admin".
  root.writeFile(kGroupPath, "staff:*:80:alice");
  EXPECT_EQ(users().userNamed("alice")->uid, 777u);
  EXPECT_EQ(users().userWithId(777)->name, "alice");
  EXPECT_FALSE(users().userWithId(501));
  EXPECT_EQ(users().groupNameWithId(80), "staff");
  // Going from 777 to 778 keeps the length of the file, so its size alone cannot reveal the
  // change.
  root.writeFile(kPasswdPath, "alice:x:778:20:Alice:/Users/alice:/bin/zsh\n");
  EXPECT_EQ(users().userNamed("alice")->uid, 778u);
  std::filesystem::remove(root.host(kPasswdPath));
  std::filesystem::remove(root.host(kGroupPath));
  EXPECT_FALSE(users().userNamed("alice"));
  EXPECT_FALSE(users().groupIdNamed("staff"));
}

// The files are read a piece at a time, up to the record asked for: every
// record is found wherever the pieces cut it, also after a line longer than
// a piece and on a last line without its line feed, and a record that
// repeats a name or id farther on does not count.
TEST_F(UsersTest, FindsEveryRecordOfALargeDatabase) {
  std::string passwd;
  std::vector<std::pair<std::string, std::uint32_t>> people;
  for (std::uint32_t uid = 1000; passwd.size() < 256 * 1024; ++uid) {
    const std::string name = "person" + std::to_string(uid);
    people.emplace_back(name, uid);
    passwd += name + ":x:" + std::to_string(uid) + ":20:" + name + ":/Users/" + name + ":/bin/zsh" +
              (uid % 3 == 0 ? "\r\n" : "\n");
  }
  passwd += "person1000:x:99:20::/Users/again:/bin/zsh\nlast:x:98:20::/Users/last:/bin/zsh";
  std::string members;
  for (const auto& person : people) members += person.first + ",";
  root.writeFile(kPasswdPath, passwd);
  root.writeFile(kGroupPath, "staff:x:20:" + members + "\nadmin:x:80:root\r\nlast:x:98:");

  for (const auto& [name, uid] : people) {
    const auto byName = users().userNamed(name);
    ASSERT_TRUE(byName) << name;
    EXPECT_EQ(byName->uid, uid) << name;
    EXPECT_EQ(byName->home, "/Users/" + name);
    const auto byId = users().userWithId(uid);
    ASSERT_TRUE(byId) << uid;
    EXPECT_EQ(byId->name, name);
  }
  EXPECT_EQ(users().userWithId(99)->home, "/Users/again");
  EXPECT_EQ(users().userNamed("last")->uid, 98u);
  EXPECT_EQ(users().groupNameWithId(20), "staff");
  EXPECT_EQ(users().groupIdNamed("admin"), 80u);
  EXPECT_EQ(users().groupNameWithId(80), "admin");
  EXPECT_EQ(users().groupIdNamed("last"), 98u);
  EXPECT_FALSE(users().userNamed("nobody"));
}

TEST_F(UsersTest, DatabaseIsReadInsideTheRoot) {
  // As on a Mac, /private/etc may hold links; an absolute one stays inside
  // the root, and one that climbs towards the host's database stops at it.
  std::filesystem::remove(root.host(kPasswdPath));
  // The old files must go first, because symlink fails when the name already exists.
  std::filesystem::remove(root.host(kGroupPath));
  root.writeFile("/etc-real/passwd", "carol:x:505:20:Carol:/Users/carol:/bin/zsh\n");
  // Taken from the host's own root, this absolute target would lead out of the scratch root; taken
  // inside it, it leads to the file just written, which is why carol is found.
  ASSERT_EQ(symlink("/etc-real/passwd", root.host(kPasswdPath).c_str()), 0);
  const std::string hostGroup =
      quiltest::OutsideFolder::relativeTarget(root.host(kGroupPath), "/etc/group");
  ASSERT_EQ(symlink(hostGroup.c_str(), root.host(kGroupPath).c_str()), 0);

  EXPECT_EQ(users().userNamed("carol")->uid, 505u);
  EXPECT_FALSE(users().userNamed("root"));
  // The host's own lookup follows the link, which proves that it reaches an existing file. Without
  // this, the two checks below would also pass for a link that leads nowhere.
  ASSERT_TRUE(std::filesystem::exists(root.host(kGroupPath)))
      << "the host follows the planted link";
  EXPECT_FALSE(users().groupIdNamed("root"));
  EXPECT_FALSE(users().groupNameWithId(0));
}

TEST_F(UsersTest, CurrentUserIsTheProcessUser) {
  // Expects the real user id, as getuid gives it, not the effective one; the sample passwd file
  // has no say in it.
  EXPECT_EQ(root.services().processes.currentUserId(), getuid());
}

}  // namespace
}  // namespace platform
