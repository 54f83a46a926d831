/*
 * Resolves Mac paths inside a scratch folder that serves as the machine's root, and checks that
 * links, ".." and odd spellings don't lead out to the host. The tests plant links with link(),
 * open through machine(), and compare the path behind the descriptor with the canonical root; a
 * folder outside the root holds a sentinel that must stay untouched. RootLinkTest adds links owned
 * by another user and runs only as root, since giving a link away needs that. The last tests cover
 * the real root and the turning of errno values into errors.
 */
#include "platform/hosted/machine_root.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/platform/as_another_user.h"
#include "tests/platform/outside_folder.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/scratch_root.h"

namespace platform::hosted {
namespace {

// Asks the kernel which path a descriptor stands for, so the answer doesn't depend on the code
// under test. It works for O_PATH descriptors too. readlink adds no terminating zero, hence the
// explicit length; a failure gives an empty string.
std::string hostPathOfFd(int fd) {
  char target[PATH_MAX];
  const ssize_t length =
      readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
  return length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
}

std::string readFd(int fd) {
  std::string contents;
  char buffer[256];
  ssize_t count;
  while ((count = read(fd, buffer, sizeof buffer)) > 0) contents.append(buffer, count);
  return contents;
}

class MachineRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // /proc/self/fd shows names with links already resolved, so expectations start from the
    // canonical root and not from hostRoot() as spelled.
    canonicalRoot = std::filesystem::canonical(root.hostRoot()).string();
    root.writeFile("/etc/marker", "inside");
    root.makeFolder("/Library");
  }

  // The target goes into the link untouched: "/etc" is meant as a Mac path, though the host's
  // kernel would take it for the host's own /etc. It need not exist.
  void link(std::string_view macPath, const std::string& target) {
    std::filesystem::create_directories(std::filesystem::path(root.host(macPath)).parent_path());
    ASSERT_EQ(symlink(target.c_str(), root.host(macPath).c_str()), 0) << macPath;
  }

  const MachineRoot& machine() const { return root.platform().root(); }

  quiltest::ScratchRoot root;
  quiltest::OutsideFolder outside;
  std::string canonicalRoot;
};

TEST_F(MachineRootTest, MachineRootIsTheCanonicalRootOrEmptyForTheRealOne) {
  EXPECT_EQ(machine().hostPath(), canonicalRoot);
  const auto hostPathOfRoot = [](const std::optional<std::string>& variable) {
    if (variable)
      setenv(std::string(kMachineRootVariable).c_str(), variable->c_str(), 1);
    else
      unsetenv(std::string(kMachineRootVariable).c_str());
    auto opened = MachineRoot::openFromEnvironment();
    // Unset again at once, before the result is looked at, so later tests in this process don't
    // inherit the variable.
    unsetenv(std::string(kMachineRootVariable).c_str());
    // An empty path already means the real root, so a failure needs a word of its own.
    return opened ? (*opened)->hostPath() : "(failed)";
  };
  EXPECT_EQ(hostPathOfRoot(root.hostRoot() + "//"), canonicalRoot);
  EXPECT_EQ(hostPathOfRoot("/"), "");
  EXPECT_EQ(hostPathOfRoot(std::nullopt), "");
  EXPECT_FALSE(MachineRoot::open(root.host("/missing"))) << "a root that is not there";
}

TEST_F(MachineRootTest, AbsoluteLinkResolvesInsideTheRoot) {
  link("/Library/x", "/etc");
  auto marker = machine().open("/Library/x/marker", O_RDONLY, 0, "test");
  ASSERT_TRUE(marker) << marker.error().localizedDescription();
  EXPECT_EQ(readFd(marker->get()), "inside");

  auto folder = machine().hostPathOf("/Library/x", "test");
  ASSERT_TRUE(folder);
  // The answer names the folder the link leads to, so whoever uses it on the host has no link left
  // to follow.
  EXPECT_EQ(*folder, canonicalRoot + "/etc");

  // The host's /etc/passwd exists; the root's does not.
  ASSERT_EQ(access("/etc/passwd", F_OK), 0);
  auto passwd = machine().open("/Library/x/passwd", O_RDONLY, 0, "test");
  ASSERT_FALSE(passwd);
  EXPECT_EQ(passwd.error().code(), ErrorCode::NotFound);
}

TEST_F(MachineRootTest, CreatingThroughALinkCreatesInsideTheRoot) {
  link("/Library/x", "/etc");
  const std::string name = "quil-created-" + std::to_string(getpid());
  auto created = machine().open("/Library/x/" + name, O_WRONLY | O_CREAT | O_EXCL, 0600, "test");
  ASSERT_TRUE(created) << created.error().localizedDescription();
  EXPECT_TRUE(std::filesystem::exists(root.host("/etc/" + name)));
  EXPECT_FALSE(std::filesystem::exists("/etc/" + name));
}

TEST_F(MachineRootTest, DotDotNeverClimbsAboveTheRoot) {
  // Ten steps up from /Library are far more than there are folders; the surplus ones stay at the
  // root, and etc is then looked up there.
  link("/Library/up", "../../../../../../../../../../etc");
  // Followed from the link's place on the host, this target would reach the sentinel.
  link("/Library/outside",
       outside.relativeTarget(root.host("/Library/outside"), outside.sentinel()));
  // An empty string is the root itself. In /Library/up/../../.. the link leads to /etc, the first
  // ".." goes to the root and the other two stay there.
  const struct {
    const char* macPath;
    const char* expectedInRoot;  // nullptr: must not resolve
  } cases[] = {
      {"/..", ""},
      {"/../../../..", ""},
      {"/Library/../../..", ""},
      {"/../../../../etc/marker", "/etc/marker"},
      {"/Library/up", "/etc"},
      {"/Library/up/marker", "/etc/marker"},
      {"/Library/up/../../..", ""},
      {"/../../../../etc/passwd", nullptr},
      {"/Library/outside", nullptr},
  };
  for (const auto& c : cases) {
    auto resolved = machine().open(c.macPath, O_PATH, 0, "test");
    if (!c.expectedInRoot) {
      EXPECT_FALSE(resolved) << c.macPath << " resolved to " << hostPathOfFd(resolved->get());
      continue;
    }
    ASSERT_TRUE(resolved) << c.macPath;
    EXPECT_EQ(hostPathOfFd(resolved->get()), canonicalRoot + c.expectedInRoot) << c.macPath;
  }
}

TEST_F(MachineRootTest, LinkToAnOutsideFileIsNeverOpened) {
  link("/Library/absolute", outside.sentinel());
  link("/Library/relative",
       outside.relativeTarget(root.host("/Library/relative"), outside.sentinel()));
  for (const char* macPath : {"/Library/absolute", "/Library/relative"}) {
    auto opened = machine().open(macPath, O_RDWR, 0, "test");
    ASSERT_FALSE(opened) << macPath;
    EXPECT_EQ(opened.error().code(), ErrorCode::NotFound) << macPath;
    EXPECT_FALSE(machine().hostPathOf(macPath, "test")) << macPath;
  }
  outside.expectUntouched();
}

TEST_F(MachineRootTest, MagicLinksAreRefused) {
  // Mounting needs privileges, so the test is skipped where it can't be done. As a local, the
  // mount object is destroyed before the fixture's root.
  quiltest::ScopedMount proc("proc", root.host("/proc"));
  if (!proc.mounted()) GTEST_SKIP() << proc.failure();
  // With a /proc inside the root, /proc/self/root would lead to the host's /.
  link("/Library/host", "/proc/self/root/etc");
  auto opened = machine().open("/Library/host/passwd", O_RDONLY, 0, "test");
  ASSERT_FALSE(opened) << "reached " << hostPathOfFd(opened->get());
  // A plain link to /etc would have failed with NotFound, because the root has no /etc/passwd;
  // ELOOP shows that the /proc link itself was turned down.
  EXPECT_EQ(opened.error().systemCode(), ELOOP);
}

TEST_F(MachineRootTest, RelativeMacPathsAreInvalid) {
  // A path has to start with a slash: there is no current folder to add in front, and the tilde is
  // not expanded. All three lookups agree on this.
  for (const char* macPath : {"", "Library", "Library/x", "./Library", "~/Library"}) {
    auto opened = machine().open(macPath, O_PATH, 0, "open");
    ASSERT_FALSE(opened) << macPath;
    EXPECT_EQ(opened.error().code(), ErrorCode::InvalidArgument) << macPath;
    EXPECT_EQ(opened.error().operation(), "open");
    EXPECT_EQ(opened.error().path(), macPath);

    auto parent = machine().openParent(macPath, "open");
    ASSERT_FALSE(parent) << macPath;
    EXPECT_EQ(parent.error().code(), ErrorCode::InvalidArgument) << macPath;

    auto host = machine().hostPathOf(macPath, "open");
    ASSERT_FALSE(host) << macPath;
    EXPECT_EQ(host.error().code(), ErrorCode::InvalidArgument) << macPath;
  }
}

TEST_F(MachineRootTest, OpenParentResolvesAllButTheLastComponent) {
  link("/Library/x", "/etc");
  // Links before the last component are followed, so /Library/x/new gives /etc and "new", which
  // need not exist. A closing slash doesn't count as an empty last name.
  const struct {
    const char* macPath;
    const char* folderInRoot;
    const char* name;
  } cases[] = {
      {"/Library", "", "Library"},
      {"/Library/", "", "Library"},
      {"/Library/x", "/Library", "x"},
      {"/Library/x/new", "/etc", "new"},
      {"/Library//x//marker", "/etc", "marker"},
      {"/../Library/x", "/Library", "x"},
  };
  for (const auto& c : cases) {
    auto parent = machine().openParent(c.macPath, "test");
    ASSERT_TRUE(parent) << c.macPath << ": " << parent.error().localizedDescription();
    EXPECT_EQ(hostPathOfFd(parent->directory.get()), canonicalRoot + c.folderInRoot) << c.macPath;
    EXPECT_EQ(parent->name, c.name) << c.macPath;
  }
  // The last component is left as it is: the link itself.
  auto parent = machine().openParent("/Library/x", "test");
  ASSERT_TRUE(parent);
  struct stat status;
  // Without AT_SYMLINK_NOFOLLOW the kernel would follow the link by itself, and /etc would then be
  // the host's.
  ASSERT_EQ(fstatat(parent->directory.get(), parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW),
            0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(MachineRootTest, OpenParentRejectsPathsWithoutALastName) {
  // With ".", ".." or nothing at the end there is no entry in a folder that could be made or
  // removed by name.
  for (const char* macPath :
       {"/", "//", "/.", "/..", "/Library/.", "/Library/..", "/Library/../"}) {
    auto parent = machine().openParent(macPath, "remove");
    ASSERT_FALSE(parent) << macPath;
    EXPECT_EQ(parent.error().code(), ErrorCode::InvalidArgument) << macPath;
    EXPECT_EQ(parent.error().path(), macPath);
  }
}

TEST_F(MachineRootTest, OpenParentReportsTheRequestedPath) {
  auto parent = machine().openParent("/Missing/folder/item", "remove");
  ASSERT_FALSE(parent);
  EXPECT_EQ(parent.error().code(), ErrorCode::NotFound);
  // The whole path as asked for, not /Missing, the part where the lookup stopped.
  EXPECT_EQ(parent.error().path(), "/Missing/folder/item");
}

TEST_F(MachineRootTest, NoFollowAppliesToTheLastComponent) {
  link("/Library/x", "/etc");
  auto followed = machine().open("/Library/x", O_RDONLY | O_NOFOLLOW, 0, "test");
  ASSERT_FALSE(followed);
  EXPECT_EQ(followed.error().systemCode(), ELOOP);
  // Only the failure is pinned here, as the kernel may complain that a link is no folder before it
  // complains of the link.
  EXPECT_FALSE(machine().open("/Library/x", O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, "test"));

  auto itself = machine().open("/Library/x", O_PATH | O_NOFOLLOW, 0, "test");
  ASSERT_TRUE(itself);
  struct stat status;
  // With an empty path and AT_EMPTY_PATH, fstatat looks at the descriptor itself, here the link
  // opened with O_PATH.
  ASSERT_EQ(fstatat(itself->get(), "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));

  // Links before the last component are still followed, inside the root.
  auto through = machine().open("/Library/x/marker", O_RDONLY | O_NOFOLLOW, 0, "test");
  EXPECT_TRUE(through);
}

TEST_F(MachineRootTest, TrailingSlashesAndDotsResolveAsTheKernelDoes) {
  link("/Library/x", "/etc");
  link("/Library/toFolder", "/etc/");
  // The slash in the target counts as if it had been typed: it asks for a folder, and the marker
  // is a file.
  link("/Library/toFileAsFolder", "/etc/marker/");
  // Taking the dots out of the text first would turn /Library/x/../Library/x/marker into
  // /Library/Library/x/marker, which doesn't exist. Walked step by step, x leads to /etc, ".." to
  // the root, and the rest to the marker.
  const struct {
    const char* macPath;
    const char* expectedInRoot;  // nullptr: not a folder
  } cases[] = {
      {"/Library/x/", "/etc"},
      {"/Library/x/.", "/etc"},
      {"/Library/./x/./marker", "/etc/marker"},
      {"/Library/x/../Library/x/marker", "/etc/marker"},
      {"/Library/toFolder", "/etc"},
      {"/etc/marker/", nullptr},
      {"/etc/marker/.", nullptr},
      {"/Library/toFileAsFolder", nullptr},
  };
  for (const auto& c : cases) {
    auto resolved = machine().open(c.macPath, O_PATH, 0, "test");
    if (!c.expectedInRoot) {
      ASSERT_FALSE(resolved) << c.macPath << " resolved to " << hostPathOfFd(resolved->get());
      EXPECT_EQ(resolved.error().code(), ErrorCode::NotADirectory) << c.macPath;
      continue;
    }
    ASSERT_TRUE(resolved) << c.macPath << ": " << resolved.error().localizedDescription();
    EXPECT_EQ(hostPathOfFd(resolved->get()), canonicalRoot + c.expectedInRoot) << c.macPath;
  }
}

TEST_F(MachineRootTest, AtMostFortyLinksAreFollowed) {
  // "<prefix>0" -> "<prefix>1" -> ... -> the marker, `count` links in all.
  const auto chain = [&](const std::string& prefix, int count) {
    // For 40 this makes a0 to a38, each pointing to the next by a name relative to /Library; the
    // link after the loop is a39, the fortieth.
    for (int i = 0; i + 1 < count; ++i)
      link("/Library/" + prefix + std::to_string(i), prefix + std::to_string(i + 1));
    link("/Library/" + prefix + std::to_string(count - 1), "/etc/marker");
    return "/Library/" + prefix + "0";
  };
  auto forty = machine().open(chain("a", 40), O_RDONLY, 0, "test");
  ASSERT_TRUE(forty) << forty.error().localizedDescription();
  EXPECT_EQ(readFd(forty->get()), "inside");

  link("/Library/loop", "loop");
  // One link too many and a loop end the same way. The chain needs another prefix, since a0 to a39
  // are taken.
  for (const std::string& macPath : {chain("b", 41), std::string("/Library/loop/marker")}) {
    auto tooMany = machine().open(macPath, O_RDONLY, 0, "test");
    ASSERT_FALSE(tooMany) << macPath;
    EXPECT_EQ(tooMany.error().systemCode(), ELOOP) << macPath;
  }
}

// Root meets links that users made in folders they can write.
class RootLinkTest : public MachineRootTest {
 protected:
  static constexpr uid_t kAlice = 501;
  static constexpr gid_t kStaff = 20;

  void SetUp() override {
    // Skipping here also keeps the test body from running, so the base SetUp isn't needed on that
    // path.
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    MachineRootTest::SetUp();
  }
  void linkOwnedBy(std::string_view macPath, const std::string& target, uid_t owner) {
    link(macPath, target);
    // lchown changes the link, where chown would follow it on the host and give away the target,
    // such as the host's /etc.
    ASSERT_EQ(lchown(root.host(macPath).c_str(), owner, kStaff), 0) << macPath;
  }
};

// Brings results of different types down to one, so that open, openParent and hostPathOf can share
// a table. An empty optional means the lookup succeeded. The error is copied out because the
// result is a temporary of the caller.
template <typename T>
std::optional<Error> failureOf(const Result<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

TEST_F(RootLinkTest, AnotherUsersLinkIsFollowedNowhere) {
  linkOwnedBy("/Library/alices", "/etc", kAlice);
  link("/Library/roots", "/Library");
  // This one belongs to root but leads to Alice's, so checking only the first link met would let
  // it through.
  link("/Library/toAlices", "alices");
  // The description names the refused link by where it really is: asked for
  // /Library/roots/alices/marker, it speaks of /Library/alices. path() keeps the path as asked
  // for.
  const struct {
    const char* what;
    std::function<std::optional<Error>()> lookup;
    const char* askedPath;
    const char* description;
  } cases[] = {
      {"a folder on the way",
       [this] { return failureOf(machine().open("/Library/alices/marker", O_RDONLY, 0, "read")); },
       "/Library/alices/marker",
       "The path “/Library/alices/marker” passes through “/Library/alices”, a symbolic link "
       "that another user made."},
      {"the last component, followed",
       [this] { return failureOf(machine().open("/Library/alices", O_PATH, 0, "read")); },
       "/Library/alices", "“/Library/alices” is a symbolic link that another user made."},
      {"behind root's own link",
       [this] {
         return failureOf(machine().open("/Library/roots/alices/marker", O_RDONLY, 0, "read"));
       },
       "/Library/roots/alices/marker",
       "The path “/Library/roots/alices/marker” passes through “/Library/alices”, a symbolic "
       "link that another user made."},
      {"where root's own link leads",
       [this] {
         return failureOf(machine().open("/Library/toAlices/marker", O_RDONLY, 0, "read"));
       },
       "/Library/toAlices/marker",
       "The path “/Library/toAlices/marker” passes through “/Library/alices”, a symbolic link "
       "that another user made."},
      {"the folder of a new item",
       [this] { return failureOf(machine().openParent("/Library/alices/new", "write")); },
       "/Library/alices/new",
       "The path “/Library/alices/new” passes through “/Library/alices”, a symbolic link that "
       "another user made."},
      {"a socket address",
       [this] { return failureOf(machine().hostPathOf("/Library/alices/port.sock", "bind")); },
       "/Library/alices/port.sock",
       "The path “/Library/alices/port.sock” passes through “/Library/alices”, a symbolic link "
       "that another user made."},
  };
  for (const auto& c : cases) {
    const auto error = c.lookup();
    ASSERT_TRUE(error) << c.what << ": resolved";
    EXPECT_EQ(error->code(), ErrorCode::Refused) << c.what;
    // The code alone doesn't tell: ELOOP maps to Refused as well, which is why a loop is tried
    // below.
    EXPECT_TRUE(isRefusedLink(*error)) << c.what;
    EXPECT_EQ(error->path(), c.askedPath) << c.what;
    EXPECT_EQ(error->localizedDescription(), c.description) << c.what;
  }
  // Other failures are no refusal of a link.
  EXPECT_FALSE(isRefusedLink(machine().open("/Library/missing", O_PATH, 0, "read").error()));
  link("/Library/loop", "loop");
  EXPECT_FALSE(isRefusedLink(machine().open("/Library/loop", O_PATH, 0, "read").error()));
}

TEST_F(RootLinkTest, AnotherUsersLinkItselfCanBeActedOn) {
  linkOwnedBy("/Library/alices", "/etc", kAlice);
  // With O_NOFOLLOW the link isn't followed, so its owner doesn't matter. Removing such a link
  // depends on this.
  auto itself = machine().open("/Library/alices", O_PATH | O_NOFOLLOW, 0, "remove");
  ASSERT_TRUE(itself) << itself.error().localizedDescription();
  struct stat status;
  ASSERT_EQ(fstatat(itself->get(), "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(status.st_uid, kAlice);

  auto parent = machine().openParent("/Library/alices", "remove");
  ASSERT_TRUE(parent) << parent.error().localizedDescription();
  EXPECT_EQ(hostPathOfFd(parent->directory.get()), canonicalRoot + "/Library");
  EXPECT_EQ(parent->name, "alices");
}

TEST_F(RootLinkTest, RootsOwnLinksAreFollowed) {
  root.makeFolder("/private/var/run");
  link("/var", "private/var");
  link("/Library/roots", "/etc");
  const struct {
    const char* macPath;
    const char* expectedInRoot;
  } cases[] = {
      {"/var/run", "/private/var/run"},
      {"/Library/roots/marker", "/etc/marker"},
      {"/var/../../Library/roots", "/etc"},  // ".." of where /var leads
  };
  for (const auto& c : cases) {
    auto resolved = machine().open(c.macPath, O_PATH, 0, "test");
    ASSERT_TRUE(resolved) << c.macPath << ": " << resolved.error().localizedDescription();
    EXPECT_EQ(hostPathOfFd(resolved->get()), canonicalRoot + c.expectedInRoot) << c.macPath;
  }
}

TEST_F(RootLinkTest, AnyoneElseFollowsEveryLinkAsBefore) {
  constexpr uid_t kBob = 502;
  linkOwnedBy("/Library/bobs", "/etc", kBob);
  // Alice has to be able to pass through the root folder to reach anything in it.
  ASSERT_EQ(chmod(root.hostRoot().c_str(), 0755), 0);
  // The link is Bob's, neither the caller's nor root's, so this would be refused if the rule for
  // root applied to everyone. No value comes back if the switch of user failed, which is different
  // from false.
  const auto followed = quiltest::checkAsUser(kAlice, kStaff, [this] {
    auto marker = machine().open("/Library/bobs/marker", O_RDONLY, 0, "read");
    auto folder = machine().hostPathOf("/Library/bobs", "read");
    return marker && readFd(marker->get()) == "inside" && folder && folder->ends_with("/etc");
  });
  if (!followed) GTEST_SKIP() << "could not become another user";
  EXPECT_TRUE(*followed) << "as uid 501, bob's link was not followed";
}

TEST_F(MachineRootTest, HostPathOfAnItemYetToBeMade) {
  link("/Library/x", "/etc");
  link("/Library/dangling", "/nowhere");
  // bind makes the socket itself, so the last name may be missing as long as its folder exists.
  auto socket = machine().hostPathOf("/Library/x/port.sock", "bind");
  ASSERT_TRUE(socket);
  EXPECT_EQ(*socket, canonicalRoot + "/etc/port.sock");

  // A dangling link would be followed by the host later: refused.
  auto dangling = machine().hostPathOf("/Library/dangling", "bind");
  ASSERT_FALSE(dangling);
  EXPECT_EQ(dangling.error().code(), ErrorCode::NotFound);

  auto missingFolder = machine().hostPathOf("/Missing/port.sock", "bind");
  ASSERT_FALSE(missingFolder);
  EXPECT_EQ(missingFolder.error().code(), ErrorCode::NotFound);
}

TEST_F(MachineRootTest, MacPathOfHostPath) {
  const std::string spelled = root.hostRoot();
  // A match has to end at a slash or at the end of the path: the "-other" folder shares the root's
  // text but lies beside it.
  const struct {
    std::string hostPath;
    std::optional<std::string> expected;
  } cases[] = {
      {canonicalRoot, "/"},
      {canonicalRoot + "/", "/"},
      {canonicalRoot + "/Library/x", "/Library/x"},
      {spelled + "/Users/alice", "/Users/alice"},
      {canonicalRoot + "-other/Library", std::nullopt},
      {canonicalRoot.substr(0, canonicalRoot.size() - 1), std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"relative/path", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(machine().macPathOfHostPath(c.hostPath), c.expected) << c.hostPath;
}

TEST(RealRootTest, UsesPathsAsTheyStand) {
  for (const char* spelled : {"", "/"}) {
    auto real = MachineRoot::open(spelled);
    ASSERT_TRUE(real) << spelled;
    EXPECT_TRUE((*real)->isRealRoot()) << spelled;
    auto etc = (*real)->hostPathOf("/etc", "test");
    ASSERT_TRUE(etc);
    // /etc may be a link on the host, so the expectation is resolved as well.
    EXPECT_EQ(*etc, std::filesystem::canonical("/etc").string());
    EXPECT_EQ((*real)->macPathOfHostPath("/etc/passwd"), "/etc/passwd");
    EXPECT_TRUE((*real)->open("/etc/passwd", O_RDONLY, 0, "test"));
  }
}

TEST(SystemErrorTest, MapsErrnoToCodeAndDescription) {
  // The text uses only the last component of the path, while path() keeps it whole. EACCES and
  // EPERM share one answer; EIO and ETIMEDOUT get the general sentence with the system's own text,
  // though ETIMEDOUT still has its own code.
  const struct {
    int errorNumber;
    ErrorCode code;
    const char* description;
  } cases[] = {
      {ENOENT, ErrorCode::NotFound, "The file “Info.plist” doesn’t exist."},
      {EACCES, ErrorCode::PermissionDenied, "You don’t have permission to access “Info.plist”."},
      {EPERM, ErrorCode::PermissionDenied, "You don’t have permission to access “Info.plist”."},
      {EEXIST, ErrorCode::AlreadyExists, "An item named “Info.plist” already exists."},
      {ENOTEMPTY, ErrorCode::NotEmpty, "The folder “Info.plist” isn’t empty."},
      {ENOTDIR, ErrorCode::NotADirectory,
       "“Info.plist” couldn’t be opened because a part of its path isn’t a folder."},
      {EISDIR, ErrorCode::IsADirectory, "“Info.plist” is a folder."},
      {ELOOP, ErrorCode::Refused,
       "“Info.plist” couldn’t be opened because it is a symbolic link or leads through too "
       "many of them."},
      {EILSEQ, ErrorCode::InvalidFormat,
       "The file “Info.plist” couldn’t be opened because the text encoding of its contents "
       "can’t be determined."},
      {EIO, ErrorCode::Io, "The operation couldn’t be completed. (Input/output error)"},
      {ETIMEDOUT, ErrorCode::Timeout,
       "The operation couldn’t be completed. (Connection timed out)"},
  };
  for (const auto& c : cases) {
    const Error error =
        systemError(c.errorNumber, "read", "/Applications/Q.app/Contents/Info.plist");
    EXPECT_EQ(error.code(), c.code) << c.errorNumber;
    EXPECT_EQ(error.localizedDescription(), c.description) << c.errorNumber;
    EXPECT_EQ(error.systemCode(), c.errorNumber);
    EXPECT_EQ(error.operation(), "read");
    EXPECT_EQ(error.path(), "/Applications/Q.app/Contents/Info.plist");
  }
}

TEST(SystemErrorTest, WithoutAPathTheDescriptionIsGeneric) {
  // With no name to put into the sentence, only the wording changes; the code is still NotFound.
  const Error error = systemError(ENOENT, "read", "");
  EXPECT_EQ(error.code(), ErrorCode::NotFound);
  EXPECT_EQ(error.localizedDescription(),
            "The operation couldn’t be completed. (No such file or directory)");
}

}  // namespace
}  // namespace platform::hosted
