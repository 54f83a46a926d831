/*
 * Runs the `FileSystem` calls against a scratch root and checks what they do to items, links,
 * owners and modes inside it. Tests lay out their items with plain host calls, act through
 * `files()`, then look at the result from the host side where they can, so that the code under
 * test does not vouch for itself. Many plant links leading to a folder outside the root and finish
 * by checking that this folder is unchanged. Tests that need another user's files run as root and
 * are skipped otherwise; those that need a second volume are skipped when it cannot be mounted.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/hosted/conventions/paths.h"
#include "tests/platform/as_another_user.h"
#include "tests/platform/outside_folder.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/scratch_root.h"

namespace platform::files {
namespace {

// Enough for every file these tests read.
constexpr std::uint64_t kTestReadLimit = 1 << 20;

using platform::FileSystem;

namespace fs = std::filesystem;
using quiltest::OutsideFolder;

// The fixture shared by the tests below. Its helpers take macOS paths and turn them into host
// paths with `root.host`, and they inspect items without following a link in the last place.
class FilesTest : public ::testing::Test {
 protected:
  // The target is stored as written. The host would read an absolute one such as "/Library/file"
  // from its own "/", while the tests expect `FileSystem` to read it from the scratch root.
  void link(std::string_view macPath, const std::string& target) const {
    fs::create_directories(fs::path(root.host(macPath)).parent_path());
    // symlink does not replace an existing name, so a test that plants the same link twice has to
    // remove the first one.
    ASSERT_EQ(symlink(target.c_str(), root.host(macPath).c_str()), 0) << macPath;
  }
  // A link at `macPath` that the host would follow to `hostTarget` outside
  // the root, by a climb of ".." steps.
  void climbingLink(std::string_view macPath, const std::string& hostTarget) const {
    link(macPath, OutsideFolder::relativeTarget(root.host(macPath), hostTarget));
  }
  // Both kinds of hostile link to `hostTarget`: its absolute host path and a
  // climb; answers their macOS paths.
  std::vector<std::string> hostileLinks(std::string_view folder,
                                        const std::string& hostTarget) const {
    // The two names are fixed, so a second call for the same folder works once the earlier links
    // are gone.
    const std::string absolute = std::string(folder) + "/absolute";
    const std::string climbing = std::string(folder) + "/climbing";
    link(absolute, hostTarget);
    climbingLink(climbing, hostTarget);
    return {absolute, climbing};
  }
  struct stat lstatOf(std::string_view macPath) const {
    // Zeroed, so that after a failed lstat, which is recorded as a failure, callers get zeros
    // rather than garbage.
    struct stat status {};
    EXPECT_EQ(lstat(root.host(macPath).c_str(), &status), 0) << macPath;
    return status;
  }
  // The mask keeps the set-id and sticky bits beside the nine permission bits and drops the file
  // type, so a program can compare as 04750.
  std::uint32_t modeOf(std::string_view macPath) const { return lstatOf(macPath).st_mode & 07777; }
  bool isLink(std::string_view macPath) const { return fs::is_symlink(root.host(macPath)); }
  // The text stored in the link, not the place it leads to, so this works for dangling links too.
  std::string linkTarget(std::string_view macPath) const {
    return fs::read_symlink(root.host(macPath)).string();
  }
  // Gives the scratch machine its own users: alice is 501 with group staff, 20. Tests calling
  // setOwner with names need this first, since those names are looked up here.
  void writeDatabase() const {
    root.writeFile(hosted::conventions::kPasswdPath,
                   "root:*:0:0:System Administrator:/var/root:/bin/sh\n"
                   "alice:x:501:20:Alice:/Users/alice:/bin/zsh\n");
    root.writeFile(hosted::conventions::kGroupPath, "wheel:*:0:root\nstaff:*:20:root,alice\n");
  }

  FileSystem& files() const { return root.files(); }

  quiltest::ScratchRoot root;
  OutsideFolder outside;
};

// A success becomes nullopt, so comparing with an expected code fails plainly instead of reading
// an error that is not there.
template <typename T>
std::optional<ErrorCode> errorCodeOf(const Result<T>& result) {
  if (result) return std::nullopt;
  return result.error().code();
}

void expectError(const Status& status, ErrorCode code, const std::string& context) {
  // On an unexpected success this leaves only the helper, and the test carries on. A caller that
  // reads the error afterwards has to check for itself.
  ASSERT_FALSE(status) << context;
  EXPECT_EQ(status.error().code(), code)
      << context << ": " << status.error().localizedDescription();
  EXPECT_FALSE(status.error().localizedDescription().empty()) << context;
}

// A macro and not a function because GTEST_SKIP returns from the function it stands in. Used in a
// SetUp, it keeps the test body from running; used half-way through a test, it keeps the checks
// already made.
#define SKIP_UNLESS_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root"

// --- existence ---------------------------------------------------------------

TEST_F(FilesTest, ExistenceFollowsLinksInsideTheRoot) {
  root.writeFile("/Library/file", "x");
  link("/Library/toFile", "/Library/file");
  // Leads from inside /Library up and back to /Library itself, so it must count as a folder.
  link("/Library/toFolder", "../Library");
  link("/Library/dangling", "/nowhere");
  // Its target exists on the host, but the same path looked up inside the root finds nothing. So
  // the table expects the link to be there while what it points to is not.
  link("/Library/toOutside", outside.sentinel());
  climbingLink("/Library/climbing", outside.sentinel());
  // `exists` and `isDirectory` follow links and `existsNoFollow` looks at the last item itself,
  // which is why the dangling link differs between the columns. A path without a leading slash and
  // an empty path are answered with false, not with an error.
  const struct {
    const char* path;
    bool exists, isDirectory, existsNoFollow;
  } cases[] = {
      {"/Library/file", true, false, true},
      {"/Library", true, true, true},
      {"/", true, true, true},
      {"/Library/toFile", true, false, true},
      {"/Library/toFolder", true, true, true},
      {"/Library/dangling", false, false, true},
      {"/Library/toOutside", false, false, true},
      {"/Library/climbing", false, false, true},
      {"/Library/missing", false, false, false},
      {"Library/file", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files().exists(c.path), c.exists) << c.path;
    EXPECT_EQ(files().isDirectory(c.path), c.isDirectory) << c.path;
    EXPECT_EQ(files().existsNoFollow(c.path), c.existsNoFollow) << c.path;
  }
}

// --- attributes --------------------------------------------------------------

TEST_F(FilesTest, AttributesDescribeTheItemItself) {
  root.writeFile("/Library/file", "12345");
  // Set after the file is written, with the set-uid bit, to show that `permissions` carries more
  // than the lower nine bits.
  chmod(root.host("/Library/file").c_str(), 04750);
  link("/Library/link", "/Library/file");
  // A pipe stands for whatever is neither file, folder nor link, and must come back as Other.
  mkfifo(root.host("/Library/pipe").c_str(), 0600);

  auto file = files().attributes("/Library/file");
  ASSERT_TRUE(file) << file.error().localizedDescription();
  EXPECT_EQ(file->type, FileType::Regular);
  EXPECT_EQ(file->size, 5u);
  EXPECT_EQ(file->permissions, 04750u);
  EXPECT_EQ(file->ownerId, geteuid());

  auto link = files().attributes("/Library/link");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->type, FileType::SymbolicLink);
  // The size of a link is the length of its target text, 13 for "/Library/file", and not the 5
  // bytes of the file it leads to.
  EXPECT_EQ(link->size, std::string("/Library/file").size());

  EXPECT_EQ(files().attributes("/Library")->type, FileType::Directory);
  EXPECT_EQ(files().attributes("/Library/pipe")->type, FileType::Other);
  EXPECT_EQ(errorCodeOf(files().attributes("/Library/missing")), ErrorCode::NotFound);
}

TEST_F(FilesTest, OwnerNamesComeFromTheMachineDatabaseFirst) {
  // Files made by the test belong to the user running it, so that user's numbers are given new
  // names here. Seeing "simuser" shows that the scratch database was asked before the host's.
  root.writeFile(hosted::conventions::kPasswdPath, "simuser:x:" + std::to_string(geteuid()) + ":" +
                                                       std::to_string(getegid()) +
                                                       "::/Users/s:/bin/zsh\n");
  root.writeFile(hosted::conventions::kGroupPath,
                 "simgroup:x:" + std::to_string(getegid()) + ":\n");
  root.writeFile("/Library/file", "x");
  auto file = files().attributes("/Library/file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->ownerName, "simuser");
  EXPECT_EQ(file->groupName, "simgroup");
}

TEST_F(FilesTest, OwnerNamesFallBackToTheHostThenTheNumber) {
  // No passwd or group file is written in this test, so the owner's name has to come from the
  // host.
  root.writeFile("/Library/file", "x");
  auto file = files().attributes("/Library/file");
  ASSERT_TRUE(file);
  const passwd* hostUser = getpwuid(geteuid());
  ASSERT_NE(hostUser, nullptr);
  EXPECT_EQ(file->ownerName, hostUser->pw_name);

  SKIP_UNLESS_ROOT();
  constexpr uid_t kUnknown = 54321;
  // The next checks hold only if the host has no name for this number either; otherwise the last
  // fallback, the number as text, would not be reached.
  ASSERT_EQ(getpwuid(kUnknown), nullptr);
  ASSERT_EQ(getgrgid(kUnknown), nullptr);
  ASSERT_EQ(chown(root.host("/Library/file").c_str(), kUnknown, kUnknown), 0);
  file = files().attributes("/Library/file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->ownerName, "54321");
  EXPECT_EQ(file->groupName, "54321");
}

// --- removal -----------------------------------------------------------------

TEST_F(FilesTest, RemovingALinkNeverTouchesItsTarget) {
  // This loop removes both links again, which lets the next one plant links with the same names,
  // this time to a folder.
  for (const auto& path : hostileLinks("/Library", outside.sentinel())) {
    EXPECT_TRUE(files().removeItem(path)) << path;
    EXPECT_FALSE(files().existsNoFollow(path)) << path;
  }
  for (const auto& path : hostileLinks("/Library", outside.tree())) {
    EXPECT_TRUE(files().removeItem(path)) << path;
    EXPECT_FALSE(files().existsNoFollow(path)) << path;
  }
  outside.expectUntouched();
}

// Removing the tree takes the links in it as links. The parent /Users/alice stays, since only what
// is named and what lies below it goes.
TEST_F(FilesTest, RemovingATreeLeavesFoldersItLinksToAlone) {
  root.writeFile("/Users/alice/Library/Caches/cache", "x");
  hostileLinks("/Users/alice/Library/Caches", outside.tree());
  link("/Users/alice/Library/Caches/sentinel", outside.sentinel());
  ASSERT_TRUE(files().removeItem("/Users/alice/Library"));
  EXPECT_FALSE(files().existsNoFollow("/Users/alice/Library"));
  EXPECT_TRUE(files().isDirectory("/Users/alice"));
  outside.expectUntouched();
}

TEST_F(FilesTest, PlantedLinkInAParentFolderStaysInsideTheRoot) {
  // /Users/alice/Library -> the outside folder: whatever is asked about
  // below it must be looked up inside the root, where nothing is.
  for (bool climbing : {false, true}) {
    SCOPED_TRACE(climbing ? "climbing link" : "absolute link");
    // Clears the link of the previous round, which would otherwise make planting fail. remove_all
    // deletes a link without entering it.
    fs::remove_all(root.host("/Users"));
    if (climbing)
      climbingLink("/Users/alice/Library", outside.folder());
    else
      link("/Users/alice/Library", outside.folder());
    // The answer is NotFound and not Refused because the link belongs to the user running the
    // test. It is followed, but inside the root, where its target does not exist.
    expectError(files().removeItem("/Users/alice/Library/sentinel"), ErrorCode::NotFound, "remove");
    expectError(files().removeItem("/Users/alice/Library/tree"), ErrorCode::NotFound,
                "remove tree");
    expectError(files().setPermissions("/Users/alice/Library/sentinel", 0777), ErrorCode::NotFound,
                "set permissions");
    expectError(files().setOwnerIds("/Users/alice/Library/sentinel", 501, 20), ErrorCode::NotFound,
                "set owner");
    expectError(files().writeAtomically("/Users/alice/Library/sentinel", "changed"),
                ErrorCode::NotFound, "write");
    EXPECT_FALSE(files().readText("/Users/alice/Library/sentinel", kTestReadLimit));
    outside.expectUntouched();
  }
}

TEST_F(FilesTest, PlantedLinkNeverLetsSetOwnerActOutside) {
  SKIP_UNLESS_ROOT();
  // The names must be known here, because an unknown user also gives NotFound. Without the
  // database the test would pass without the path having been looked at.
  writeDatabase();
  link("/Users/alice/Library", outside.folder());
  climbingLink("/Users/bob/Library", outside.folder());
  for (const char* path : {"/Users/alice/Library/sentinel", "/Users/bob/Library/sentinel",
                           "/Users/alice/Library/tree/keep"}) {
    expectError(files().setOwner(path, "alice", "staff"), ErrorCode::NotFound, path);
  }
  outside.expectUntouched();
}

// --- links that other users made, met by root ----------------------------------

// Alice's link where her caches belong leads to a folder of root's.
class AnotherUsersLinkTest : public FilesTest {
 protected:
  static constexpr uid_t kAlice = 501;
  static constexpr gid_t kStaff = 20;
  static constexpr const char* kPlanted = "/Users/alice/Library/Caches";

  // Skipping here also skips the test bodies. Running as root is what makes the items below
  // root's, in contrast to the planted link.
  void SetUp() override {
    SKIP_UNLESS_ROOT();
    writeDatabase();
    root.writeFile("/Library/Caches/x", "root's");
    root.makeFolder("/Library/Caches/folder");
    plant(kPlanted, "/Library/Caches");
  }
  // Changes the owner of the link itself with lchown; chown would follow it and give away the
  // folder it leads to. Links are alice's unless another owner is passed.
  void plant(std::string_view macPath, const std::string& target, uid_t owner = kAlice) {
    link(macPath, target);
    ASSERT_EQ(lchown(root.host(macPath).c_str(), owner, kStaff), 0) << macPath;
  }
  // Looks at contents, owner, mode and both listings, so that a call that changed a file, added
  // one or removed one is noticed whichever it was.
  void expectRootsCachesUntouched() {
    EXPECT_EQ(root.readFile("/Library/Caches/x"), "root's");
    EXPECT_EQ(lstatOf("/Library/Caches/x").st_uid, 0u);
    EXPECT_EQ(modeOf("/Library/Caches/x"), 0644u);
    EXPECT_EQ(files().listDirectory("/Library/Caches").value(),
              (std::vector<std::string>{"folder", "x"}));
    EXPECT_EQ(files().listDirectory("/Library/Caches/folder")->size(), 0u);
  }
  // Paths made here pass through the link: `below("x")` would reach root's /Library/Caches/x if
  // the link were followed.
  static std::string below(const char* name) { return std::string(kPlanted) + "/" + name; }
};

// Drops the value of a result so that reads and listings can go through `expectError` and the
// table of calls below.
template <typename T>
Status statusOf(const Result<T>& result) {
  if (result) return Status::success();
  return result.error();
}

TEST_F(AnotherUsersLinkTest, RootIsRefusedTheWayThroughIt) {
  // Where the copy and the move in the table would put their result. It must still be empty at the
  // end.
  root.makeFolder("/Library/Elsewhere");
  // One row for each call that takes a path. Copying is tried in both directions, since either the
  // source or the destination can pass through the link. A new call that takes a path belongs in
  // this table.
  const struct {
    const char* call;
    std::string path;  // the one through the link
    std::function<Status(const std::string&)> act;
  } cases[] = {
      {"removeItem", below("x"), [this](auto& p) { return files().removeItem(p); }},
      {"removeItem of a folder", below("folder"),
       [this](auto& p) { return files().removeItem(p); }},
      {"writeAtomically", below("x"),
       [this](auto& p) { return files().writeAtomically(p, "changed"); }},
      {"writeNewFile", below("new"), [this](auto& p) { return files().writeNewFile(p, "new"); }},
      {"createDirectories", below("folder/new"),
       [this](auto& p) { return files().createDirectories(p); }},
      {"setOwner", below("x"), [this](auto& p) { return files().setOwner(p, "alice", "staff"); }},
      {"setPermissions", below("x"), [this](auto& p) { return files().setPermissions(p, 0666); }},
      {"readText", below("x"),
       [this](auto& p) { return statusOf(files().readText(p, kTestReadLimit)); }},
      {"readBytes", below("x"),
       [this](auto& p) { return statusOf(files().readBytes(p, kTestReadLimit)); }},
      {"listDirectory", below("folder"),
       [this](auto& p) { return statusOf(files().listDirectory(p)); }},
      {"walk", below("folder"), [this](auto& p) { return statusOf(files().walk(p)); }},
      {"attributes", below("x"), [this](auto& p) { return statusOf(files().attributes(p)); }},
      {"copyItem from", below("x"),
       [this](auto& p) { return files().copyItem(p, "/Library/Elsewhere/copy"); }},
      {"copyItem to", below("copy"),
       [this](auto& p) { return files().copyItem("/Library/Caches/x", p); }},
      {"moveItem", below("x"),
       [this](auto& p) { return files().moveItem(p, "/Library/Elsewhere/moved"); }},
      {"createUniqueFile", below("Uninst-XXXXXX.log"),
       [this](auto& p) { return statusOf(files().createUniqueFile(p, 4)); }},
  };
  for (const auto& c : cases) {
    Status acted = c.act(c.path);
    expectError(acted, ErrorCode::Refused, c.call);
    // After an unexpected success there is no error to read, and `expectError` has only returned
    // from itself.
    if (acted) continue;
    // The error carries the path as it was asked for, while its message also names the link that
    // stopped it.
    EXPECT_EQ(acted.error().path(), c.path) << c.call;
    EXPECT_EQ(acted.error().localizedDescription(),
              "The path “" + c.path +
                  "” passes through “/Users/alice/Library/Caches”, a symbolic link that another "
                  "user made.")
        << c.call;
  }
  expectRootsCachesUntouched();
  EXPECT_EQ(files().listDirectory("/Library/Elsewhere")->size(), 0u);
}

TEST_F(AnotherUsersLinkTest, ThePathCountsAsThereButNotAsAFolder) {
  // So that the call acting on it reports the refusal rather than nothing.
  EXPECT_TRUE(files().exists(below("x")));
  EXPECT_TRUE(files().existsNoFollow(below("x")));
  // Nothing called "missing" lies in the target folder, yet the answer is true. Here true means
  // that the way is blocked by the link, not that the item was seen, so a caller must not rely on
  // finding something.
  EXPECT_TRUE(files().exists(below("missing")));
  EXPECT_FALSE(files().isDirectory(below("folder")));
  EXPECT_TRUE(files().exists(kPlanted));
  // False although the target is a folder, so code that asks this first does not go on to list or
  // enter it.
  EXPECT_FALSE(files().isDirectory(kPlanted));
}

TEST_F(AnotherUsersLinkTest, AsTheLastComponentItIsActedOnAsALink) {
  // A second link, this time to a file, so that both a link to a folder and a link to a file are
  // read as the last component.
  plant("/Users/alice/notes", "/Library/Caches/x");
  // Calls that need what the link leads to are refused. Those further down that deal with the name
  // itself, describing, replacing and removing it, go ahead on the link.
  for (const char* path : {kPlanted, "/Users/alice/notes"}) {
    auto text = files().readText(path, kTestReadLimit);
    ASSERT_FALSE(text) << path;
    EXPECT_EQ(text.error().code(), ErrorCode::Refused) << path;
    EXPECT_EQ(text.error().localizedDescription(),
              "“" + std::string(path) + "” is a symbolic link that another user made.");
  }
  expectError(statusOf(files().listDirectory(kPlanted)), ErrorCode::Refused, "listing through it");

  auto itself = files().attributes(kPlanted);
  ASSERT_TRUE(itself) << itself.error().localizedDescription();
  EXPECT_EQ(itself->type, FileType::SymbolicLink);
  EXPECT_EQ(itself->ownerName, "alice");

  // The new file takes the place of the link. Writing through it would have changed root's
  // /Library/Caches/x, which is checked at the end.
  ASSERT_TRUE(files().writeAtomically("/Users/alice/notes", "replaced"));
  EXPECT_FALSE(isLink("/Users/alice/notes"));
  Status removed = files().removeItem(kPlanted);
  ASSERT_TRUE(removed) << removed.error().localizedDescription();
  EXPECT_FALSE(files().existsNoFollow(kPlanted));
  expectRootsCachesUntouched();
}

TEST_F(AnotherUsersLinkTest, RootsOwnSystemLinksAreFollowed) {
  root.makeFolder("/private/tmp");
  root.makeFolder("/private/var");
  // Made by the test, hence by root, and relative like the system's own links. The owner of a link
  // decides whether root goes through it, so these are followed where alice's was refused.
  link("/tmp", "private/tmp");
  link("/var", "private/var");
  ASSERT_TRUE(files().createDirectories("/var/folders/a/T", 0700));
  EXPECT_TRUE(fs::is_directory(root.host("/private/var/folders/a/T")));
  EXPECT_EQ(files().listDirectory("/var").value(), std::vector<std::string>{"folders"});
  ASSERT_TRUE(files().writeAtomically("/tmp/file", "written"));
  EXPECT_EQ(root.readFile("/private/tmp/file"), "written");
  EXPECT_EQ(files().readText("/tmp/file", kTestReadLimit).value(), "written");
  // Here the link is in the middle of the path, so the owner changes on the file in /private/tmp
  // and not on the link.
  ASSERT_TRUE(files().setOwner("/tmp/file", "alice", "staff"));
  EXPECT_EQ(lstatOf("/private/tmp/file").st_uid, kAlice);
  ASSERT_TRUE(files().removeItem("/tmp/file"));
  EXPECT_FALSE(fs::exists(root.host("/private/tmp/file")));
  EXPECT_TRUE(isLink("/tmp"));
}

TEST_F(AnotherUsersLinkTest, AnyoneElseFollowsItAsBefore) {
  // Bob's link into alice's own folder: alice, not being root, goes through.
  root.writeFile("/Users/alice/Stash/x", "alice's");
  for (const char* path : {"/Users/alice/Stash", "/Users/alice/Stash/x"})
    ASSERT_EQ(chown(root.host(path).c_str(), kAlice, kStaff), 0) << path;
  // Replaces alice's own link by one that belongs to user 502, so that she meets a link made by
  // somebody else.
  fs::remove(root.host(kPlanted));
  plant(kPlanted, "/Users/alice/Stash", 502);
  // Lets other users pass through the top of the scratch root; otherwise alice might be stopped
  // there and not at the link.
  ASSERT_EQ(chmod(root.hostRoot().c_str(), 0755), 0);
  // The checks are joined into one bool, which is what the helper hands back. Their order matters:
  // the listing expects just "x", so it must come before the two calls that add "new" and
  // "folder".
  const auto followed = quiltest::checkAsUser(kAlice, kStaff, [this] {
    return files().exists(below("x")) &&
           files().readText(below("x"), kTestReadLimit).value() == "alice's" &&
           files().listDirectory(kPlanted).value() == std::vector<std::string>{"x"} &&
           files().writeAtomically(below("new"), "through bob's link").ok() &&
           files().createDirectories(below("folder/sub")).ok();
  });
  // An empty answer means the switch of user did not work, which skips the test; a false one means
  // that a check failed.
  if (!followed) GTEST_SKIP() << "could not become another user";
  EXPECT_TRUE(*followed) << "as alice, bob's link was not followed";
  EXPECT_EQ(root.readFile("/Users/alice/Stash/new"), "through bob's link");
  EXPECT_TRUE(fs::is_directory(root.host("/Users/alice/Stash/folder/sub")));
}

// --- permissions and owners ----------------------------------------------------

TEST_F(FilesTest, SetPermissionsSetsTheModeExactly) {
  root.writeFile("/Library/file", "x");
  root.makeFolder("/Library/folder");
  mkfifo(root.host("/Library/pipe").c_str(), 0600);
  // The rows run in turn on the same items, so a mode must replace the one before it completely:
  // going from 04755 to 0 has to clear the set-uid bit too. The pipe would hang a call that opened
  // it and waited for a writer.
  const struct {
    const char* path;
    std::uint32_t mode;
  } cases[] = {
      {"/Library/file", 0600}, {"/Library/file", 0777},   {"/Library/file", 04755},
      {"/Library/file", 0},    {"/Library/folder", 0700}, {"/Library/folder", 01777},
      {"/Library/pipe", 0666},
  };
  for (const auto& c : cases) {
    Status set = files().setPermissions(c.path, c.mode);
    ASSERT_TRUE(set) << c.path << ": " << set.error().localizedDescription();
    EXPECT_EQ(modeOf(c.path), c.mode) << c.path;
  }
  expectError(files().setPermissions("/Library/missing", 0644), ErrorCode::NotFound, "missing");
}

TEST_F(FilesTest, SetPermissionsOnALinkOutOfTheRootFailsAndLeavesTheTarget) {
  // Here the link is the last component, and the change is refused rather than made on the link or
  // on its target.
  for (const auto& path : hostileLinks("/Library", outside.sentinel())) {
    expectError(files().setPermissions(path, 0777), ErrorCode::Refused, path);
    EXPECT_TRUE(isLink(path)) << path;
  }
  outside.expectUntouched();
}

TEST_F(FilesTest, SetOwnerUsesTheMachineDatabase) {
  SKIP_UNLESS_ROOT();
  writeDatabase();
  root.writeFile("/Users/alice/file", "x");
  root.makeFolder("/Users/alice/folder");
  for (const char* path : {"/Users/alice/file", "/Users/alice/folder"}) {
    ASSERT_TRUE(files().setOwner(path, "alice", "staff")) << path;
    EXPECT_EQ(lstatOf(path).st_uid, 501u) << path;
    EXPECT_EQ(lstatOf(path).st_gid, 20u) << path;
  }
  // Takes numbers, so no names are looked up. It also puts the file back to root, which lets the
  // failed calls below be seen to change nothing.
  ASSERT_TRUE(files().setOwnerIds("/Users/alice/file", 0, 0));
  EXPECT_EQ(lstatOf("/Users/alice/file").st_uid, 0u);

  // Names the host knows but the machine does not are unknown.
  expectError(files().setOwner("/Users/alice/file", "daemon", "staff"), ErrorCode::NotFound,
              "user");
  expectError(files().setOwner("/Users/alice/file", "alice", "daemon"), ErrorCode::NotFound,
              "group");
  // In the second call the user was known and only the group was not, so the owner being still 0
  // shows that both names are resolved before anything changes.
  EXPECT_EQ(lstatOf("/Users/alice/file").st_uid, 0u);
  expectError(files().setOwner("/Users/alice/missing", "alice", "staff"), ErrorCode::NotFound,
              "missing");
}

TEST_F(FilesTest, SetOwnerOnALinkChangesOnlyTheLink) {
  SKIP_UNLESS_ROOT();
  writeDatabase();
  // A link that stays inside the root is tried with the hostile ones, since its target could be
  // reached and would show a change.
  root.writeFile("/Users/alice/inside", "x");
  link("/Users/alice/toInside", "/Users/alice/inside");
  std::vector<std::string> links = hostileLinks("/Users/alice", outside.sentinel());
  links.push_back("/Users/alice/toInside");
  for (const auto& path : links) {
    ASSERT_TRUE(files().setOwner(path, "alice", "staff")) << path;
    EXPECT_EQ(lstatOf(path).st_uid, 501u) << path;
    EXPECT_TRUE(isLink(path));
  }
  EXPECT_EQ(lstatOf("/Users/alice/inside").st_uid, 0u);
  outside.expectUntouched();
}

// --- copying and moving -------------------------------------------------------

// A small tree with modes, a date, an inner link and hostile links.
class CopyTest : public FilesTest {
 protected:
  void SetUp() override {
    root.writeFile("/Library/tree/file", "contents");
    root.writeFile("/Library/tree/sub/deep/note", "deep");
    root.writeFile("/Library/tree/.hidden", "");
    // Modes differ from item to item, one with a set-uid bit, so that a copy giving them all a
    // default mode would be noticed.
    chmod(root.host("/Library/tree/file").c_str(), 0640);
    chmod(root.host("/Library/tree/sub/deep/note").c_str(), 04711);
    chmod(root.host("/Library/tree/sub").c_str(), 0750);
    // The first date is the access time and the second the modification time, in seconds since
    // 1970. They are set after the file is written, since writing would move the modification time
    // on.
    const timespec dates[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, root.host("/Library/tree/file").c_str(), dates, 0);
    link("/Library/tree/inner", "file");
    // The links lead to a whole folder outside. A copy that followed them would bring its contents
    // along and fail the comparison of the two walks.
    hostileLinks("/Library/tree/sub", outside.tree());
  }
  // Walks both trees and compares them entry by entry at the same index, which relies on both
  // walks using the same order. The mode of the top folder is not compared, since a walk lists
  // only what is below it.
  void expectSameTree(const std::string& copy) {
    auto original = files().walk("/Library/tree");
    auto copied = files().walk(copy);
    ASSERT_TRUE(original);
    ASSERT_TRUE(copied) << copied.error().localizedDescription();
    // An assertion and not an expectation, because the loop indexes both lists up to the size of
    // the original.
    ASSERT_EQ(copied->size(), original->size());
    for (std::size_t i = 0; i < original->size(); ++i) {
      const auto& entry = (*original)[i];
      EXPECT_EQ((*copied)[i].relativePath, entry.relativePath);
      EXPECT_EQ((*copied)[i].type, entry.type) << entry.relativePath;
      const std::string from = "/Library/tree/" + entry.relativePath;
      const std::string to = copy + "/" + entry.relativePath;
      EXPECT_EQ(modeOf(to), modeOf(from)) << entry.relativePath;
      if (entry.type == FileType::SymbolicLink) {
        EXPECT_EQ(linkTarget(to), linkTarget(from)) << entry.relativePath;
      }
      if (entry.type == FileType::Regular) {
        EXPECT_EQ(root.readFile(to), root.readFile(from)) << entry.relativePath;
      }
    }
    // Only this file was given a known date by SetUp, so it alone is checked for keeping it.
    EXPECT_EQ(lstatOf(copy + "/file").st_mtim.tv_sec, 1000000000);
  }
};

TEST_F(CopyTest, CopiesTreesKeepingModesAndLinksAsLinks) {
  Status copied = files().copyItem("/Library/tree", "/Library/copy");
  ASSERT_TRUE(copied) << copied.error().localizedDescription();
  expectSameTree("/Library/copy");
  outside.expectUntouched();
}

TEST_F(CopyTest, CopiesASingleFileOrLink) {
  ASSERT_TRUE(files().copyItem("/Library/tree/file", "/Library/file"));
  EXPECT_EQ(root.readFile("/Library/file"), "contents");
  EXPECT_EQ(modeOf("/Library/file"), 0640u);
  // The climb in this link was counted from a deeper folder. It is copied word for word all the
  // same, not adjusted to its new place.
  ASSERT_TRUE(files().copyItem("/Library/tree/sub/climbing", "/Library/climbing"));
  EXPECT_TRUE(isLink("/Library/climbing"));
  EXPECT_EQ(linkTarget("/Library/climbing"), linkTarget("/Library/tree/sub/climbing"));
}

TEST_F(CopyTest, CopyingAFolderIntoItselfEnds) {
  // The destination lies inside the source, so a copy that kept listing as it went would find its
  // own output and never end. The expected listing has no "copy" in it: the copy does not contain
  // itself.
  ASSERT_TRUE(files().copyItem("/Library/tree", "/Library/tree/copy"));
  auto copied = files().listDirectory("/Library/tree/copy");
  ASSERT_TRUE(copied);
  EXPECT_EQ(*copied, (std::vector<std::string>{".hidden", "file", "inner", "sub"}));
}

// Both a file and a folder are tried as the source, and both must stop because the name is taken,
// though following the link inside the root would find nothing.
TEST_F(CopyTest, NeverCopiesOntoALinkOutOfTheRoot) {
  for (const auto& destination : hostileLinks("/Library/links", outside.sentinel())) {
    expectError(files().copyItem("/Library/tree/file", destination), ErrorCode::AlreadyExists,
                destination);
    expectError(files().copyItem("/Library/tree", destination), ErrorCode::AlreadyExists,
                destination);
  }
  outside.expectUntouched();
}

TEST_F(CopyTest, FailedCopyLeavesNothingBehind) {
  root.makeFolder("/Library/tree/sub/socketHolder");
  // Neither file, folder nor link: the copy fails part-way.
  mkfifo(root.host("/Library/tree/sub/socketHolder/pipe").c_str(), 0600);
  expectError(files().copyItem("/Library/tree", "/Library/copy"), ErrorCode::Unsupported, "pipe");
  // By the time the pipe is met deep in the tree, other items may already have been copied; they
  // must be gone again.
  EXPECT_FALSE(files().existsNoFollow("/Library/copy"));
  expectError(files().copyItem("/Library/missing", "/Library/copy"), ErrorCode::NotFound, "source");
  // The parent of the destination is missing and is not made by the copy.
  expectError(files().copyItem("/Library/tree", "/Missing/copy"), ErrorCode::NotFound,
              "destination");
}

TEST_F(CopyTest, MoveTakesALinkOutOfTheRootAsALinkAndNeverReplacesOne) {
  // Moves the link itself, with its target text, so nothing outside is looked at.
  ASSERT_TRUE(files().moveItem("/Library/tree/sub/absolute", "/Library/movedLink"));
  EXPECT_TRUE(isLink("/Library/movedLink"));
  for (const auto& destination : hostileLinks("/Library/links", outside.sentinel())) {
    expectError(files().moveItem("/Library/tree/file", destination), ErrorCode::AlreadyExists,
                destination);
    expectError(files().moveItem("/Library/tree", destination), ErrorCode::AlreadyExists,
                destination);
  }
  // A refused move must leave the source where it was.
  EXPECT_EQ(root.readFile("/Library/tree/file"), "contents");
  outside.expectUntouched();
}

// Root copying a user's tree: their links stay theirs (root would walk
// through a link it owned), their set-id program stays theirs, and one that
// cannot keep its owner loses its set-id bits.
TEST_F(CopyTest, ACopyKeepsItsSourcesOwnerOrLosesItsSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  constexpr uid_t kAlice = 501;
  constexpr gid_t kStaff = 20;
  root.writeFile("/Users/alice/Stash/tool", "#!/bin/sh\n");
  link("/Users/alice/Stash/toEtc", "/private/etc");
  for (const char* path :
       {"/Users/alice/Stash", "/Users/alice/Stash/tool", "/Users/alice/Stash/toEtc"})
    ASSERT_EQ(lchown(root.host(path).c_str(), kAlice, kStaff), 0) << path;
  // After the owner: a change of owner clears the set-id bits.
  ASSERT_EQ(chmod(root.host("/Users/alice/Stash/tool").c_str(), 06755), 0);

  ASSERT_TRUE(files().copyItem("/Users/alice/Stash", "/Library/Copied"));
  for (const char* path : {"/Library/Copied", "/Library/Copied/tool", "/Library/Copied/toEtc"}) {
    EXPECT_EQ(lstatOf(path).st_uid, kAlice) << path;
    EXPECT_EQ(lstatOf(path).st_gid, kStaff) << path;
  }
  EXPECT_EQ(modeOf("/Library/Copied/tool"), 06755u) << "still alice's, so still hers to run as";
  // The link came out owned by alice, as checked above, so root is refused there just as at her
  // original. Had the copy belonged to root, it would have been followed.
  EXPECT_EQ(errorCodeOf(files().readText("/Library/Copied/toEtc/passwd", kTestReadLimit)),
            ErrorCode::Refused)
      << "the copied link is not root's to follow";

  // Alice copying root's set-id program gets a program of her own, no more.
  root.writeFile("/Library/RootTool/tool", "#!/bin/sh\n");
  // The program is root's and runs as root for whoever starts it, which a copy made by alice must
  // not turn into a program that runs as her for others.
  ASSERT_EQ(chmod(root.host("/Library/RootTool/tool").c_str(), 04755), 0);
  root.makeFolder("/Users/alice/Copies");
  ASSERT_EQ(chown(root.host("/Users/alice/Copies").c_str(), kAlice, kStaff), 0);
  ASSERT_EQ(chmod(root.hostRoot().c_str(), 0755), 0);
  const auto copied = quiltest::checkAsUser(kAlice, kStaff, [this] {
    return files().copyItem("/Library/RootTool/tool", "/Users/alice/Copies/tool").ok();
  });
  if (!copied) GTEST_SKIP() << "could not become another user";
  EXPECT_TRUE(*copied);
  // Alice cannot give her copy to root, so it loses the set-uid bit: 04755 becomes 0755.
  EXPECT_EQ(modeOf("/Users/alice/Copies/tool"), 0755u);
}

TEST_F(CopyTest, MoveAcrossVolumesCopiesThenRemoves) {
  quiltest::ScopedMount volume("tmpfs", root.host("/Volumes/Other"));
  if (!volume.mounted()) GTEST_SKIP() << volume.failure();
  // A copy is moved, not the tree itself, so that /Library/tree remains for the comparison
  // afterwards.
  ASSERT_TRUE(files().copyItem("/Library/tree", "/Library/reference"));
  // A rename cannot cross from one volume to another, so this move has to copy the tree and then
  // remove the source.
  Status moved = files().moveItem("/Library/reference", "/Volumes/Other/tree");
  ASSERT_TRUE(moved) << moved.error().localizedDescription();
  EXPECT_FALSE(files().existsNoFollow("/Library/reference"));
  expectSameTree("/Volumes/Other/tree");

  root.writeFile("/Volumes/Other/existing", "mine");
  // Across volumes too, a taken name is not replaced, and the source stays because it goes only
  // after a copy that worked.
  expectError(files().moveItem("/Library/tree/file", "/Volumes/Other/existing"),
              ErrorCode::AlreadyExists, "existing");
  EXPECT_EQ(root.readFile("/Volumes/Other/existing"), "mine");
  EXPECT_TRUE(files().exists("/Library/tree/file"));
  outside.expectUntouched();
}

// --- folders -----------------------------------------------------------------

// --- opened folders ------------------------------------------------------------

class OpenedFolderTest : public FilesTest {
 protected:
  void SetUp() override {
    root.writeFile("/Users/sam/Trash/Copy.app/Contents/Info.plist", "genuine");
    root.writeFile("/Users/sam/Trash/Copy.app/Contents/Plug/Contents/program", "program");
    link("/Users/sam/Trash/Copy.app/Contents/Plug/Contents/toEtc", "/private/etc");
    root.makeFolder("/Library/Installed");
  }

  // Returns null after recording the failure, so tests assert on the pointer before using it. The
  // name hides the C function inside these tests, which is why they write `::open` for that one.
  std::unique_ptr<OpenedFolder> open(std::string_view path) {
    auto folder = files().openFolder(path);
    EXPECT_TRUE(folder) << folder.error().localizedDescription();
    return folder ? std::move(folder).value() : nullptr;
  }
  // Another tree where the opened one was, as a user who can write the
  // folder holding it puts one there.
  void swapTheCopy() {
    // The opened folder lives on as Kept.app, and a different tree takes over its old path. The
    // contents differ, so a test can tell which of the two was read.
    fs::rename(root.host("/Users/sam/Trash/Copy.app"), root.host("/Users/sam/Trash/Kept.app"));
    root.writeFile("/Users/sam/Trash/Copy.app/Contents/Info.plist", "swapped in");
    root.writeFile("/Users/sam/Trash/Copy.app/Contents/Plug/Contents/program", "the user's");
  }
};

TEST_F(OpenedFolderTest, DescribesTheWayAndEveryItemBelowAsOpened) {
  const auto folder = open("/Users/sam/Trash/Copy.app");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path(), "/Users/sam/Trash/Copy.app");
  // The way includes both ends, from "/" to the opened folder itself, so its last step describes
  // the folder.
  ASSERT_EQ(folder->way().size(), 5u) << "/, Users, sam, Trash, Copy.app";
  for (const FileAttributes& step : folder->way()) EXPECT_EQ(step.type, FileType::Directory);
  EXPECT_EQ(folder->way().back().permissions, modeOf("/Users/sam/Trash/Copy.app"));
  std::vector<std::pair<std::string, FileType>> items;
  for (const OpenedItem& item : folder->items())
    items.emplace_back(item.relativePath, item.attributes.type);
  // Parents come before what they hold. The link is listed as a link and nothing below it appears.
  EXPECT_EQ(items, (std::vector<std::pair<std::string, FileType>>{
                       {"Contents", FileType::Directory},
                       {"Contents/Info.plist", FileType::Regular},
                       {"Contents/Plug", FileType::Directory},
                       {"Contents/Plug/Contents", FileType::Directory},
                       {"Contents/Plug/Contents/program", FileType::Regular},
                       {"Contents/Plug/Contents/toEtc", FileType::SymbolicLink}}));
}

TEST_F(OpenedFolderTest, NoLinkIsFollowedOnTheWayOrAtThePath) {
  // Root's own link too: what is judged by its way must be reached as it lies.
  link("/Users/sam/Linked", "/Users/sam/Trash");
  // The first link stands in the middle of a path and this one at its end; both are refused even
  // though the user running the test made them.
  link("/Users/sam/Trash/Linked.app", "/Users/sam/Trash/Copy.app");
  for (const char* path : {"/Users/sam/Linked/Copy.app", "/Users/sam/Trash/Linked.app"})
    expectError(statusOf(files().openFolder(path)), ErrorCode::Refused, path);
  expectError(statusOf(files().openFolder("/Users/sam/Trash/Copy.app/Contents/Info.plist")),
              ErrorCode::NotADirectory, "a file");
  // Refused as an argument, although the path would lead back to the very same folder.
  expectError(statusOf(files().openFolder("/Users/sam/Trash/../Trash/Copy.app")),
              ErrorCode::InvalidArgument, "a climb");
  const auto folder = open("/Users/sam/Trash/Copy.app");
  ASSERT_TRUE(folder);
  // The rule holds below the opened folder as well: a relative path may not pass through a link.
  expectError(statusOf(folder->readBytes("Contents/Plug/Contents/toEtc/passwd", kTestReadLimit)),
              ErrorCode::Refused, "a link below it");
}

TEST_F(OpenedFolderTest, WhatIsReadAndCopiedIsWhatWasOpenedWhateverLiesAtThePathNow) {
  const auto folder = open("/Users/sam/Trash/Copy.app");
  ASSERT_TRUE(folder);
  // Done after the opening, so reading by path would now give "swapped in" and copying by path
  // "the user's".
  swapTheCopy();

  const auto read = folder->readBytes("Contents/Info.plist", kTestReadLimit);
  ASSERT_TRUE(read) << read.error().localizedDescription();
  EXPECT_EQ(std::string(read->begin(), read->end()), "genuine");
  ASSERT_TRUE(folder->installCopy("Contents/Plug/Contents/program", "/Library/Installed/program"));
  EXPECT_EQ(root.readFile("/Library/Installed/program"), "program");
}

TEST_F(OpenedFolderTest, ReadsAreBoundedBeforeAnythingIsRead) {
  const auto folder = open("/Users/sam/Trash/Copy.app");
  ASSERT_TRUE(folder);
  // Made after the folder was opened and still found by the read, so reads look at what the folder
  // holds at that moment.
  const int fd = ::open(root.host("/Users/sam/Trash/Copy.app/Contents/huge").c_str(),
                        O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // Gives the file a length of 2^40 bytes without storing them. The limit is 2^20, so the read
  // must stop at the size instead of trying to load it.
  ASSERT_EQ(::ftruncate(fd, std::int64_t(1) << 40), 0);
  ::close(fd);
  expectError(statusOf(folder->readBytes("Contents/huge", 1 << 20)), ErrorCode::TooLarge, "huge");
  expectError(statusOf(folder->readBytes("Contents/Plug", 1 << 20)), ErrorCode::InvalidArgument,
              "a folder");
  // "genuine" is 7 bytes long, so a limit of 7 still passes and 6 does not.
  EXPECT_TRUE(folder->readBytes("Contents/Info.plist", 7));
  expectError(statusOf(folder->readBytes("Contents/Info.plist", 6)), ErrorCode::TooLarge,
              "one over");
}

// What root installs for every user is root's, closed to others' writes
// and without set-id bits, whoever owned the source; a user's link is not
// installed at all, and nothing is ever replaced.
TEST_F(OpenedFolderTest, AnInstalledCopyIsRootsClosedToOthersAndWithoutSetIdBits) {
  SKIP_UNLESS_ROOT();
  constexpr uid_t kSam = 502;
  constexpr gid_t kStaff = 20;
  const std::string plug = "/Users/sam/Trash/Copy.app/Contents/Plug";
  // Open to everybody's writes; the installed folder must come out as 0755.
  ASSERT_EQ(chmod(root.host(plug).c_str(), 0777), 0);
  ASSERT_EQ(chmod(root.host(plug + "/Contents/program").c_str(), 06775), 0);
  root.writeFile(plug + "/Contents/notes", "notes");
  ASSERT_EQ(chmod(root.host(plug + "/Contents/notes").c_str(), 01666), 0);
  for (const std::string& path :
       {plug, plug + "/Contents", plug + "/Contents/program", plug + "/Contents/toEtc"})
    ASSERT_EQ(lchown(root.host(path).c_str(), kSam, kStaff), 0) << path;
  const auto folder = open("/Users/sam/Trash/Copy.app");
  ASSERT_TRUE(folder);

  // The link inside still belongs to user 502, which stops the whole copy, not just that item.
  expectError(folder->installCopy("Contents/Plug", "/Library/Installed/Plug"), ErrorCode::Refused,
              "a user's link inside");
  EXPECT_FALSE(files().existsNoFollow("/Library/Installed/Plug")) << "a failed copy goes";
  // Only the owner of the link changes between the refused copy and the one that works, and the
  // folder is not opened again, so the owner is looked at when the copy is made.
  ASSERT_EQ(lchown(root.host(plug + "/Contents/toEtc").c_str(), 0, 0), 0);
  ASSERT_TRUE(folder->installCopy("Contents/Plug", "/Library/Installed/Plug"));
  // Keys are added to the installed path, so the empty one is the folder itself. Write permission
  // for group and others goes and the rest stays: notes turns from 01666 into 01644, keeping its
  // sticky bit.
  const std::map<std::string, std::uint32_t> modes = {
      {"", 0755}, {"/Contents", 0755}, {"/Contents/program", 0755}, {"/Contents/notes", 01644}};
  for (const auto& [below, mode] : modes) {
    const std::string installed = "/Library/Installed/Plug" + below;
    EXPECT_EQ(lstatOf(installed).st_uid, 0u) << installed;
    EXPECT_EQ(lstatOf(installed).st_gid, 0u) << installed;
    EXPECT_EQ(modeOf(installed), mode) << installed;
  }
  EXPECT_EQ(lstatOf("/Library/Installed/Plug/Contents/toEtc").st_uid, 0u);
  EXPECT_EQ(root.readFile("/Library/Installed/Plug/Contents/program"), "program");
  // The name is taken by a folder while the source is a file, and the call still reports it
  // instead of replacing it.
  expectError(folder->installCopy("Contents/Info.plist", "/Library/Installed/Plug"),
              ErrorCode::AlreadyExists, "never replaces");
}

TEST_F(FilesTest, CreateDirectoriesMakesMissingParentsWithTheMode) {
  root.makeFolder("/Library");
  chmod(root.host("/Library").c_str(), 0755);
  // With this umask a plain mkdir would turn 0777 into 0755, so the 0777 expected below shows that
  // the mode is set exactly, on the new parents as well as on the last folder.
  const mode_t previous = umask(022);
  Status made = files().createDirectories("/Library/a/b/c", 0777);
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  umask(previous);
  ASSERT_TRUE(made) << made.error().localizedDescription();
  for (const char* path : {"/Library/a", "/Library/a/b", "/Library/a/b/c"})
    EXPECT_EQ(modeOf(path), 0777u) << path;
  EXPECT_EQ(modeOf("/Library"), 0755u) << "an existing folder keeps its mode";

  // Asking for a folder that is there succeeds and does not touch its mode, which stays 0777 and
  // not 0700.
  EXPECT_TRUE(files().createDirectories("/Library/a/b/c", 0700));
  EXPECT_EQ(modeOf("/Library/a/b/c"), 0777u);
  // A slash at the end is accepted and does not add a level.
  EXPECT_TRUE(files().createDirectories("/Library/d/", 0750));
  EXPECT_EQ(modeOf("/Library/d"), 0750u);
  EXPECT_TRUE(files().createDirectories("/"));
}

TEST_F(FilesTest, CreateDirectoriesFollowsLinksOnlyInsideTheRoot) {
  root.makeFolder("/private/tmp");
  link("/tmp", "private/tmp");
  ASSERT_TRUE(files().createDirectories("/tmp/x/y"));
  EXPECT_TRUE(fs::is_directory(root.host("/private/tmp/x/y")));

  for (const auto& path : hostileLinks("/Library", outside.tree())) {
    // The target is not inside the root, and the call does not make it there either; it fails and
    // the link stays.
    expectError(files().createDirectories(path + "/planted"), ErrorCode::NotFound, path);
    EXPECT_TRUE(isLink(path));
  }
  outside.expectUntouched();
}

TEST_F(FilesTest, WalkListsParentsBeforeChildrenAndNeverEntersLinks) {
  root.writeFile("/Library/top/b/file", "");
  root.writeFile("/Library/top/a/z/deep", "");
  root.writeFile("/Library/top/.dot", "");
  root.makeFolder("/Library/top/c");
  hostileLinks("/Library/top/c", outside.tree());
  // Points to a folder above itself, so a walk that entered links would go round and round.
  link("/Library/top/a/loop", "/Library/top");
  auto entries = files().walk("/Library/top");
  ASSERT_TRUE(entries) << entries.error().localizedDescription();
  // Names are sorted within a folder, and what a folder holds comes directly after it: "a/z/deep"
  // precedes "b". The dot file is first because "." sorts before letters.
  const std::vector<std::pair<std::string, FileType>> expected = {
      {".dot", FileType::Regular},
      {"a", FileType::Directory},
      {"a/loop", FileType::SymbolicLink},
      {"a/z", FileType::Directory},
      {"a/z/deep", FileType::Regular},
      {"b", FileType::Directory},
      {"b/file", FileType::Regular},
      {"c", FileType::Directory},
      {"c/absolute", FileType::SymbolicLink},
      {"c/climbing", FileType::SymbolicLink},
  };
  ASSERT_EQ(entries->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*entries)[i].relativePath, expected[i].first);
    EXPECT_EQ((*entries)[i].type, expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(errorCodeOf(files().walk("/Library/missing")), ErrorCode::NotFound);
}

// --- reading ---------------------------------------------------------------------

TEST_F(FilesTest, ReadTextFollowsLinksInsideTheRoot) {
  // The host has a file at this path as well. The word "inside" tells which of the two was read.
  root.writeFile("/etc/passwd", "inside");
  link("/Library/passwd", "/etc/passwd");
  EXPECT_EQ(files().readText("/Library/passwd", kTestReadLimit).value(), "inside");
  for (const auto& path : hostileLinks("/Library/links", outside.sentinel()))
    EXPECT_EQ(errorCodeOf(files().readText(path, kTestReadLimit)), ErrorCode::NotFound) << path;
}

TEST_F(FilesTest, ReadRegularFileTextReadsNothingButARegularFile) {
  for (const auto& path : hostileLinks("/Library/links", outside.sentinel())) {
    auto text = files().readRegularFileText(path, kTestReadLimit);
    ASSERT_FALSE(text) << path;
    // Refused because the last component is a link, whereas readText in the test above follows the
    // same kind of link and reports NotFound.
    EXPECT_EQ(text.error().code(), ErrorCode::Refused) << path;
  }
  // A pipe with no writer would block a plain read.
  mkfifo(root.host("/Library/pipe").c_str(), 0600);
  EXPECT_EQ(errorCodeOf(files().readRegularFileText("/Library/pipe", kTestReadLimit)),
            ErrorCode::InvalidArgument);
  EXPECT_EQ(errorCodeOf(files().readText("/Library/pipe", kTestReadLimit)),
            ErrorCode::InvalidArgument);
}

// --- writing ---------------------------------------------------------------------

TEST_F(FilesTest, WriteAtomicallyReplacesALinkOutOfTheRootInsteadOfFollowingIt) {
  // The new file takes over the name, so the link is gone and what it pointed to is not written.
  for (const auto& path : hostileLinks("/Library", outside.sentinel())) {
    ASSERT_TRUE(files().writeAtomically(path, "replaced")) << path;
    EXPECT_FALSE(isLink(path)) << path;
    EXPECT_EQ(root.readFile(path), "replaced");
  }
  outside.expectUntouched();
}

TEST_F(FilesTest, WriteNewFileNeverWritesThroughALinkOutOfTheRoot) {
  // The name counts as taken by the link itself, even though nothing inside the root lies where it
  // points.
  for (const auto& path : hostileLinks("/Library/links", outside.sentinel()))
    expectError(files().writeNewFile(path, "overwritten"), ErrorCode::AlreadyExists, path);
  outside.expectUntouched();
}

// --- streams and unique files -----------------------------------------------------

TEST_F(FilesTest, AReadIsBoundedBeforeAnythingIsRead) {
  root.makeFolder("/private/tmp");
  // A sparse terabyte, as a user can make one in a second.
  const int fd = ::open(root.host("/private/tmp/huge.log").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // The length is 2^40 bytes against a limit of 2^20 in the three reads below, so they have to
  // judge by the size before they read.
  ASSERT_EQ(::ftruncate(fd, std::int64_t(1) << 40), 0);
  ::close(fd);
  expectError(statusOf(files().readText("/private/tmp/huge.log", 1 << 20)), ErrorCode::TooLarge,
              "readText");
  expectError(statusOf(files().readRegularFileText("/private/tmp/huge.log", 1 << 20)),
              ErrorCode::TooLarge, "readRegularFileText");
  expectError(statusOf(files().readBytes("/private/tmp/huge.log", 1 << 20)), ErrorCode::TooLarge,
              "readBytes");
}

TEST_F(FilesTest, AHardLinkIsNeitherReadAsAUsersFileNorChanged) {
  root.writeFile("/private/var/db/secret", "root only");
  ASSERT_EQ(::chmod(root.host("/private/var/db/secret").c_str(), 0600), 0);
  root.makeFolder("/private/tmp");
  // A hard link is a second name for the same file, so to lstat it looks like a regular file with
  // the secret's owner and mode; only the link count gives it away. The call is written with `::`
  // because the fixture has its own `link`.
  ASSERT_EQ(::link(root.host("/private/var/db/secret").c_str(),
                   root.host("/private/tmp/QuilCleanerTool.log").c_str()),
            0);
  const std::string planted = "/private/tmp/QuilCleanerTool.log";
  expectError(statusOf(files().readRegularFileText(planted, kTestReadLimit)), ErrorCode::Refused,
              "read");
  // A mode or owner set through the planted name would land on the secret, since both names share
  // them. The checks at the end look through the other name.
  expectError(files().setPermissions(planted, 0644), ErrorCode::Refused, "mode");
  expectError(files().setOwnerIds(planted, 501, 20), ErrorCode::Refused, "owner");
  EXPECT_EQ(modeOf("/private/var/db/secret"), 0600u);
  EXPECT_EQ(lstatOf("/private/var/db/secret").st_uid, ::geteuid());
}

TEST_F(FilesTest, TemporaryDirectoryIsPerUserAndPrivate) {
  const std::string folder = files().temporaryDirectory();
  EXPECT_EQ(folder, hosted::conventions::temporaryFolderOf(getuid()) + "/");
  EXPECT_TRUE(files().isDirectory(folder));
  // The answer ends in a slash, which is cut off here to name the folder itself. The folder is
  // closed to other users, while the shared one above it stays open for them to pass through.
  EXPECT_EQ(modeOf(folder.substr(0, folder.size() - 1)), 0700u);
  EXPECT_EQ(modeOf(hosted::conventions::kTemporaryFoldersRoot), 0755u);
  // A second call, with the folder already there, must give the same answer.
  EXPECT_EQ(files().temporaryDirectory(), folder);
}

TEST_F(FilesTest, LocalApplicationSupportIsMadeOnlyWhenAsked) {
  // With false the path is only answered and nothing is made, so a caller cannot take a good
  // answer as proof that the folder exists.
  auto answered = files().localApplicationSupportDirectory(false);
  ASSERT_TRUE(answered);
  EXPECT_EQ(*answered, "/Library/Application Support");
  EXPECT_FALSE(files().existsNoFollow("/Library/Application Support"));
  auto made = files().localApplicationSupportDirectory(true);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, "/Library/Application Support");
  EXPECT_TRUE(files().isDirectory("/Library/Application Support"));

  fs::remove_all(root.host("/Library"));
  // A file in the place of the parent folder, so making the folder below it must fail with an
  // error rather than answer a path that cannot be used.
  root.writeFile("/Library", "not a folder");
  auto blocked = files().localApplicationSupportDirectory(true);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code(), ErrorCode::NotADirectory);
}

}  // namespace
}  // namespace platform::files
