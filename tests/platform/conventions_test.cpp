// The formats of the simulated Mac's user databases, as the hosted services
// read them and the machine builder writes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/hosted/conventions/user_database.h"

namespace platform::hosted::conventions {
namespace {

using testing::ElementsAre;

// Ids are 32 bits wide but may be written signed: -2 is stored as 4294967294 and -2147483648 as
// 2147483648. One step beyond either end, 4294967296 or -2147483649, drops the record. So does a
// sign "+", a blank, a wrong number of fields, an empty name, a comment, or a carriage return
// anywhere but at the line's end.
TEST(UserDatabaseFormat, ReadsWellFormedRecordsOnly) {
  const struct {
    const char* line;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> ids;  // none: skipped
  } cases[] = {
      {"nobody:*:-2:-2:Unprivileged User:/var/empty:/usr/bin/false", {{4294967294u, 4294967294u}}},
      {"root:*:0:0:System Administrator:/var/root:/bin/sh", {{0, 0}}},
      {"alice:x:501:20:Alice:/Users/alice:/bin/zsh\r", {{501, 20}}},
      {"big:x:4294967295:-2147483648::/Users/big:/bin/zsh", {{4294967295u, 2147483648u}}},
      {"over:x:4294967296:20::/Users/over:/bin/zsh", std::nullopt},
      {"under:x:-2147483649:20::/Users/under:/bin/zsh", std::nullopt},
      {"plus:x:+501:20::/Users/plus:/bin/zsh", std::nullopt},
      {"blank:x: 501:20::/Users/blank:/bin/zsh", std::nullopt},
      {"empty:x::20::/Users/empty:/bin/zsh", std::nullopt},
      {"word:x:five:20::/Users/word:/bin/zsh", std::nullopt},
      {"six:x:501:20::/Users/six", std::nullopt},
      {"eight:x:501:20::/Users/eight:/bin/zsh:extra", std::nullopt},
      {":x:501:20::/Users/noname:/bin/zsh", std::nullopt},
      {"# alice:x:501:20::/Users/alice:/bin/zsh", std::nullopt},
      {"cr:x:501:20:Carriage\rReturn:/Users/cr:/bin/zsh", std::nullopt},
      {"cr:x:501:20:\r:/Users/cr:/bin/zsh", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto users = parsePasswd(c.line);
    // Each case is a single line, so it yields one record or none; the assertion also guards
    // users[0] below.
    ASSERT_EQ(users.size(), c.ids ? 1u : 0u) << c.line;
    if (!c.ids) continue;
    EXPECT_EQ(users[0].uid, c.ids->first) << c.line;
    EXPECT_EQ(users[0].gid, c.ids->second) << c.line;
  }
}

// The round trip compares whole texts, so it holds the signed spelling as well: 4294967294 goes
// back out as -2, and the group id 4294967295 as -1.
TEST(UserDatabaseFormat, WritesWhatItReadsNobodyAsMinusTwo) {
  const std::string passwd =
      "nobody:x:-2:-2:Unprivileged User:/var/empty:/usr/bin/false\n"
      "alice:x:501:20:Alice:/Users/alice:/bin/zsh\n";
  const auto users = parsePasswd(passwd);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1].gecos, "Alice");
  EXPECT_EQ(users[1].home, "/Users/alice");
  EXPECT_EQ(users[1].shell, "/bin/zsh");
  EXPECT_EQ(passwdText(users), passwd);

  const std::string group = "nogroup:x:-1:\nstaff:x:20:alice,bob\n";
  const auto groups = parseGroup(group);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].gid, 4294967295u);
  EXPECT_TRUE(groups[0].members.empty());
  EXPECT_THAT(groups[1].members, ElementsAre("alice", "bob"));
  EXPECT_EQ(groupText(groups), group);
}

TEST(UserDatabaseFormat, GroupsMayLeaveOutTheirMembers) {
  // Of five lines two survive. "wheel" stops after its id and has no members, "admin" ends without
  // a newline; the others have an id that is no number, a fifth field and an empty name.
  const auto groups = parseGroup("wheel:*:0\nbad:*:x:\nextra:*:5:a:b\n:*:6:\nadmin:*:80:root");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "wheel");
  EXPECT_TRUE(groups[0].members.empty());
  EXPECT_EQ(groups[1].name, "admin");
  EXPECT_THAT(groups[1].members, ElementsAre("root"));
}

TEST(UserDatabaseFormat, CarriageReturnsEndingALineAreNoPartOfItsLastField) {
  const auto users = parsePasswd("alice:x:501:20:Alice:/Users/alice:/bin/zsh\r\r\n");
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].shell, "/bin/zsh");
  // The returns that end the first line are stripped, leaving "alice". In the second only the last
  // one is: "root\r," keeps a return inside the field, and the whole record is dropped.
  const auto groups = parseGroup("staff:x:20:alice\r\r\r\nadmin:x:80:root\r,\r\n");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_THAT(groups[0].members, ElementsAre("alice"));
}

// An empty name names nobody, and the writer could not keep it in its place.
TEST(UserDatabaseFormat, EmptyMemberNamesAreSkipped) {
  const auto groups = parseGroup("admin:*:80:,,root,,alice,\n");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_THAT(groups[0].members, ElementsAre("root", "alice"));
  // The password field is not kept: "*" was read, and the writer puts "x".
  EXPECT_EQ(groupText(groups), "admin:x:80:root,alice\n");
}

}  // namespace
}  // namespace platform::hosted::conventions
