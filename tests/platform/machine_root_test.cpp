#include "platform/hosted/machine_root.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/platform/outside_folder.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/scratch_root.h"

namespace platform::hosted {
namespace {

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
    canonicalRoot = std::filesystem::canonical(root.hostRoot()).string();
    root.writeFile("/etc/marker", "inside");
    root.makeFolder("/Library");
  }

  void link(std::string_view macPath, const std::string& target) {
    std::filesystem::create_directories(std::filesystem::path(root.host(macPath)).parent_path());
    ASSERT_EQ(symlink(target.c_str(), root.host(macPath).c_str()), 0) << macPath;
  }

  quiltest::ScratchRoot root;
  quiltest::OutsideFolder outside;
  std::string canonicalRoot;
};

TEST_F(MachineRootTest, MachineRootIsTheCanonicalRootOrEmptyForTheRealOne) {
  EXPECT_EQ(machineRoot(), canonicalRoot);
  setenv("QUIL_SYSROOT", (root.hostRoot() + "//").c_str(), 1);
  EXPECT_EQ(machineRoot(), canonicalRoot);
  setenv("QUIL_SYSROOT", "/", 1);
  EXPECT_EQ(machineRoot(), "");
  unsetenv("QUIL_SYSROOT");
  EXPECT_EQ(machineRoot(), "");
}

TEST_F(MachineRootTest, AbsoluteLinkResolvesInsideTheRoot) {
  link("/Library/x", "/etc");
  auto marker = openInRoot("/Library/x/marker", O_RDONLY, 0, "test");
  ASSERT_TRUE(marker) << marker.error().localizedDescription();
  EXPECT_EQ(readFd(marker->get()), "inside");

  auto folder = hostPathOf("/Library/x", "test");
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, canonicalRoot + "/etc");

  // The host's /etc/passwd exists; the root's does not.
  ASSERT_EQ(access("/etc/passwd", F_OK), 0);
  auto passwd = openInRoot("/Library/x/passwd", O_RDONLY, 0, "test");
  ASSERT_FALSE(passwd);
  EXPECT_EQ(passwd.error().code(), ErrorCode::NotFound);
}

TEST_F(MachineRootTest, CreatingThroughALinkCreatesInsideTheRoot) {
  link("/Library/x", "/etc");
  const std::string name = "quil-created-" + std::to_string(getpid());
  auto created = openInRoot("/Library/x/" + name, O_WRONLY | O_CREAT | O_EXCL, 0600, "test");
  ASSERT_TRUE(created) << created.error().localizedDescription();
  EXPECT_TRUE(std::filesystem::exists(root.host("/etc/" + name)));
  EXPECT_FALSE(std::filesystem::exists("/etc/" + name));
}

TEST_F(MachineRootTest, DotDotNeverClimbsAboveTheRoot) {
  link("/Library/up", "../../../../../../../../../../etc");
  link("/Library/outside",
       outside.relativeTarget(root.host("/Library/outside"), outside.sentinel()));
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
    auto resolved = openInRoot(c.macPath, O_PATH, 0, "test");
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
    auto opened = openInRoot(macPath, O_RDWR, 0, "test");
    ASSERT_FALSE(opened) << macPath;
    EXPECT_EQ(opened.error().code(), ErrorCode::NotFound) << macPath;
    EXPECT_FALSE(hostPathOf(macPath, "test")) << macPath;
  }
  outside.expectUntouched();
}

TEST_F(MachineRootTest, MagicLinksAreRefused) {
  quiltest::ScopedMount proc("proc", root.host("/proc"));
  if (!proc.mounted()) GTEST_SKIP() << proc.failure();
  // With a /proc inside the root, /proc/self/root would lead to the host's /.
  link("/Library/host", "/proc/self/root/etc");
  auto opened = openInRoot("/Library/host/passwd", O_RDONLY, 0, "test");
  ASSERT_FALSE(opened) << "reached " << hostPathOfFd(opened->get());
  EXPECT_EQ(opened.error().systemCode(), ELOOP);
}

TEST_F(MachineRootTest, RelativeMacPathsAreInvalid) {
  for (const char* macPath : {"", "Library", "Library/x", "./Library", "~/Library"}) {
    auto opened = openInRoot(macPath, O_PATH, 0, "open");
    ASSERT_FALSE(opened) << macPath;
    EXPECT_EQ(opened.error().code(), ErrorCode::InvalidArgument) << macPath;
    EXPECT_EQ(opened.error().operation(), "open");
    EXPECT_EQ(opened.error().path(), macPath);

    auto parent = openParent(macPath, "open");
    ASSERT_FALSE(parent) << macPath;
    EXPECT_EQ(parent.error().code(), ErrorCode::InvalidArgument) << macPath;

    auto host = hostPathOf(macPath, "open");
    ASSERT_FALSE(host) << macPath;
    EXPECT_EQ(host.error().code(), ErrorCode::InvalidArgument) << macPath;
  }
}

TEST_F(MachineRootTest, OpenParentResolvesAllButTheLastComponent) {
  link("/Library/x", "/etc");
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
    auto parent = openParent(c.macPath, "test");
    ASSERT_TRUE(parent) << c.macPath << ": " << parent.error().localizedDescription();
    EXPECT_EQ(hostPathOfFd(parent->directory.get()), canonicalRoot + c.folderInRoot) << c.macPath;
    EXPECT_EQ(parent->name, c.name) << c.macPath;
  }
  // The last component is left as it is: the link itself.
  auto parent = openParent("/Library/x", "test");
  ASSERT_TRUE(parent);
  struct stat status;
  ASSERT_EQ(fstatat(parent->directory.get(), parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW),
            0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(MachineRootTest, OpenParentRejectsPathsWithoutALastName) {
  for (const char* macPath :
       {"/", "//", "/.", "/..", "/Library/.", "/Library/..", "/Library/../"}) {
    auto parent = openParent(macPath, "remove");
    ASSERT_FALSE(parent) << macPath;
    EXPECT_EQ(parent.error().code(), ErrorCode::InvalidArgument) << macPath;
    EXPECT_EQ(parent.error().path(), macPath);
  }
}

TEST_F(MachineRootTest, OpenParentReportsTheRequestedPath) {
  auto parent = openParent("/Missing/folder/item", "remove");
  ASSERT_FALSE(parent);
  EXPECT_EQ(parent.error().code(), ErrorCode::NotFound);
  EXPECT_EQ(parent.error().path(), "/Missing/folder/item");
}

TEST_F(MachineRootTest, NoFollowAppliesToTheLastComponent) {
  link("/Library/x", "/etc");
  auto followed = openInRoot("/Library/x", O_RDONLY | O_NOFOLLOW, 0, "test");
  ASSERT_FALSE(followed);
  EXPECT_EQ(followed.error().systemCode(), ELOOP);
  EXPECT_FALSE(openInRoot("/Library/x", O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, "test"));

  auto itself = openInRoot("/Library/x", O_PATH | O_NOFOLLOW, 0, "test");
  ASSERT_TRUE(itself);
  struct stat status;
  ASSERT_EQ(fstatat(itself->get(), "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));

  // Links before the last component are still followed, inside the root.
  auto through = openInRoot("/Library/x/marker", O_RDONLY | O_NOFOLLOW, 0, "test");
  EXPECT_TRUE(through);
}

TEST_F(MachineRootTest, HostPathOfAnItemYetToBeMade) {
  link("/Library/x", "/etc");
  link("/Library/dangling", "/nowhere");
  auto socket = hostPathOf("/Library/x/port.sock", "bind");
  ASSERT_TRUE(socket);
  EXPECT_EQ(*socket, canonicalRoot + "/etc/port.sock");

  // A dangling link would be followed by the host later: refused.
  auto dangling = hostPathOf("/Library/dangling", "bind");
  ASSERT_FALSE(dangling);
  EXPECT_EQ(dangling.error().code(), ErrorCode::NotFound);

  auto missingFolder = hostPathOf("/Missing/port.sock", "bind");
  ASSERT_FALSE(missingFolder);
  EXPECT_EQ(missingFolder.error().code(), ErrorCode::NotFound);
}

TEST_F(MachineRootTest, MacPathOfHostPath) {
  const std::string spelled = root.hostRoot();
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
  for (const auto& c : cases) EXPECT_EQ(macPathOfHostPath(c.hostPath), c.expected) << c.hostPath;
}

TEST_F(MachineRootTest, RealRootUsesPathsAsTheyStand) {
  unsetenv("QUIL_SYSROOT");
  auto etc = hostPathOf("/etc", "test");
  ASSERT_TRUE(etc);
  EXPECT_EQ(*etc, std::filesystem::canonical("/etc").string());
  EXPECT_EQ(macPathOfHostPath("/etc/passwd"), "/etc/passwd");
  setenv("QUIL_SYSROOT", "/", 1);
  EXPECT_TRUE(openInRoot("/etc/passwd", O_RDONLY, 0, "test"));
}

TEST(SystemErrorTest, MapsErrnoToCodeAndDescription) {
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
  const Error error = systemError(ENOENT, "read", "");
  EXPECT_EQ(error.code(), ErrorCode::NotFound);
  EXPECT_EQ(error.localizedDescription(),
            "The operation couldn’t be completed. (No such file or directory)");
}

}  // namespace
}  // namespace platform::hosted
