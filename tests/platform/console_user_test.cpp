/*
 * Checks how a session of the dynamic store answers who is at the console, from a property list
 * among a scratch machine's files. The store folder must be there before a session opens, and only
 * an open session can be asked for the user; the answer is a user or nothing. The tests follow
 * that path: no store, a store without the key, a good record in each format, then malformed ones.
 * Each test runs on a root of its own.
 */
#include "platform/console_user.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/hosted/conventions/paths.h"
#include "platform/plist.h"
#include "tests/support/scratch_root.h"

namespace platform {
namespace {

using hosted::conventions::kDynamicStoreFolder;
const std::string kKeyFile = hosted::conventions::consoleUserKeyPath();

class ConsoleUserTest : public ::testing::Test {
 protected:
  quiltest::ScratchRoot root_;
};

TEST_F(ConsoleUserTest, WithoutTheStoreNoSessionOpens) {
  EXPECT_FALSE(root_.services().dynamicStore.openSession("CleanerHelper"));
  // Something at the store's path is not enough: a plain file there must be refused like no store
  // at all.
  root_.writeFile(kDynamicStoreFolder, "a file, not the store folder");
  EXPECT_FALSE(root_.services().dynamicStore.openSession("CleanerHelper"));
}

TEST_F(ConsoleUserTest, WithoutTheKeyNobodyIsAtTheConsole) {
  root_.makeFolder(kDynamicStoreFolder);
  std::unique_ptr<DynamicStoreSession> session =
      root_.services().dynamicStore.openSession("CleanerHelper");
  ASSERT_TRUE(session);
  EXPECT_FALSE(session->copyConsoleUser());
}

TEST_F(ConsoleUserTest, ReadsTheUserInEitherFormat) {
  root_.makeFolder(kDynamicStoreFolder);
  const plist::Value record = plist::Dictionary{{"Name", "alice"}, {"UID", 501}, {"GID", 20}};
  for (plist::Format format : {plist::Format::Xml, plist::Format::Binary}) {
    ASSERT_TRUE(plist::writeFile(root_.files(), kKeyFile, record, format));
    std::unique_ptr<DynamicStoreSession> session =
        root_.services().dynamicStore.openSession("CleanerHelper");
    ASSERT_TRUE(session);
    std::optional<ConsoleUser> user = session->copyConsoleUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name, "alice");
    EXPECT_EQ(user->uid, 501u);
    EXPECT_EQ(user->gid, 20u);
  }
}

TEST_F(ConsoleUserTest, MalformedRecordsMeanNobody) {
  root_.makeFolder(kDynamicStoreFolder);
  // Widened to 64 bits before the addition, which gives 4294967296. In 32 bits the sum would wrap
  // to 0, a valid group id, and the case would test nothing.
  const std::int64_t tooLarge = std::int64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
  // Each dictionary spoils one key of the record alice, 501, 20. The real 501.0 and the boolean
  // true could be converted to a number, but only a true integer counts as an id.
  const std::pair<const char*, plist::Value> records[] = {
      {"array", plist::Array{"alice", 501, 20}},
      {"no name", plist::Dictionary{{"UID", 501}, {"GID", 20}}},
      {"empty name", plist::Dictionary{{"Name", ""}, {"UID", 501}, {"GID", 20}}},
      {"name not text", plist::Dictionary{{"Name", 7}, {"UID", 501}, {"GID", 20}}},
      {"no uid", plist::Dictionary{{"Name", "alice"}, {"GID", 20}}},
      {"uid as text", plist::Dictionary{{"Name", "alice"}, {"UID", "501"}, {"GID", 20}}},
      {"uid as real", plist::Dictionary{{"Name", "alice"}, {"UID", 501.0}, {"GID", 20}}},
      {"negative uid", plist::Dictionary{{"Name", "alice"}, {"UID", -1}, {"GID", 20}}},
      {"gid too large", plist::Dictionary{{"Name", "alice"}, {"UID", 501}, {"GID", tooLarge}}},
      {"gid as boolean", plist::Dictionary{{"Name", "alice"}, {"UID", 501}, {"GID", true}}},
  };
  std::unique_ptr<DynamicStoreSession> session =
      root_.services().dynamicStore.openSession("CleanerHelper");
  ASSERT_TRUE(session);
  for (const auto& [name, record] : records) {
    ASSERT_TRUE(plist::writeFile(root_.files(), kKeyFile, record, plist::Format::Xml));
    EXPECT_FALSE(session->copyConsoleUser()) << name;
  }
  // Here the parser itself fails, while the records above parse and fail on their content; both
  // must come out as nobody.
  root_.writeFile(kKeyFile, "not a property list");
  EXPECT_FALSE(session->copyConsoleUser());
}

}  // namespace
}  // namespace platform
