// Trees built to lead removal, walks and copies astray: nested far deeper
// than any product tree, or holding another volume.
#include "platform/posix/descriptor_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/posix/unique_fd.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/scratch_root.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;
using platform::posix::kMaxTreeDepth;
using platform::posix::UniqueFd;

// Each "/d" adds two characters, so the whole chain would be a path of more than 200,000, far over
// the 4096 bytes Linux takes in one path. Chains are therefore built, checked and dismantled
// relative to descriptors.
constexpr std::size_t kHostileDepth = 100'000;

// With "/Library/tree" and 2 links this gives "/Library/tree/d/d"; with 0 links the path comes
// back unchanged.
std::string chainPath(std::string path, std::size_t links) {
  for (std::size_t i = 0; i < links; ++i) path += "/d";
  return path;
}

// The count includes the descriptor the iterator itself holds while it reads, so it is meant for
// comparing two moments, not as an exact total.
std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

class DeepTreeTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, and before `root` is destroyed, so the chains are taken
  // apart while the scratch root still exists.
  void TearDown() override {
    for (const auto& folder : chains_) dismantleChain(folder);
  }

  // Folders "d" inside each other `links` deep below `macFolder`, made by
  // descriptors since no path call takes a path that long; a file "file" in
  // each of the `withFiles` levels (1 is the first "d").
  void buildChain(const std::string& macFolder, std::size_t links,
                  const std::set<std::size_t>& withFiles = {}) {
    root.makeFolder(macFolder);
    // Recorded before the first level is made, so that an assertion failing half-way still leaves
    // the chain known to TearDown.
    chains_.push_back(root.host(macFolder));
    UniqueFd folder(open(root.host(macFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    for (std::size_t level = 1; level <= links; ++level) {
      ASSERT_EQ(mkdirat(folder.get(), "d", 0755), 0) << level;
      // The folder just made becomes the base for the next round, so the calls in this loop need
      // no name longer than "file".
      folder = UniqueFd(openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_TRUE(folder.valid()) << level;
      if (withFiles.contains(level)) {
        ASSERT_TRUE(UniqueFd(openat(folder.get(), "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644))
                        .valid())
            << level;
      }
    }
  }

  // Whether the chain below `macFolder` still holds the file of `level`:
  // looked up a thousand levels at a time, a path short enough for one call.
  bool chainFileSurvives(const std::string& macFolder, std::size_t level) const {
    // "d" and 999 times "/d" make 1999 characters, and "/file" on the last stretch makes 2004,
    // both below the limit for one path.
    constexpr std::size_t kStep = 1000;
    // Levels count the first "d" as 1, so a stretch of 1000 levels is that "d" with 999 links
    // added.
    static const std::string step = chainPath("d", kStep - 1);
    UniqueFd folder(open(root.host(macFolder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // For level 100,000 this takes 99 steps and leaves 1000 levels for the final lookup; for level
    // 1 it takes none and the lookup is "d/file".
    for (; folder.valid() && level > kStep; level -= kStep)
      folder = UniqueFd(openat(folder.get(), step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status;
    const std::string file = chainPath("d", level - 1) + "/file";
    // The answer is also false when a folder on the way down is gone, since a failed openat leaves
    // `folder` invalid and ends the loop.
    return folder.valid() && fstatat(folder.get(), file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  }

  platform::FileSystem& files() const { return root.files(); }

  quiltest::ScratchRoot root;

 private:
  // One level at a time, from the top: the top's child moves up in its
  // place, so no step needs a long path or more than one descriptor.
  static void dismantleChain(const std::string& hostFolder) {
    const UniqueFd folder(open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A tree that the test removed entirely has no folder left to open, and nothing to dismantle.
    if (!folder.valid()) return;
    const int fd = folder.get();
    // Starting from d/d/d, one round moves the inner d/d to "up", removes the emptied top and
    // renames "up" to "d", leaving d/d. Two more rounds end the loop.
    while (faccessat(fd, "d", F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
      // The result is ignored because few levels hold a file.
      unlinkat(fd, "d/file", 0);
      // A second name is needed because "d" is still taken by the folder being emptied.
      const bool hasInner = renameat(fd, "d/d", fd, "up") == 0;
      // If something else is left inside, the removal fails, and returning here keeps the loop
      // from meeting the same "d" for ever.
      if (unlinkat(fd, "d", AT_REMOVEDIR) != 0) return;
      if (hasInner && renameat(fd, "up", fd, "d") != 0) return;
    }
  }

  // Host paths. A folder built twice in one test is listed twice; once the first pass has emptied
  // it, the second finds no "d" and ends at once.
  std::vector<std::string> chains_;
};

// That the operation stopped at the folder `path` and said why.
void expectStoppedAt(const Status& status, ErrorCode code, const std::string& path,
                     const std::string& description, const std::string& context) {
  // Leaves this helper before error() is read from a success; the calling test itself goes on.
  ASSERT_FALSE(status) << context;
  EXPECT_EQ(status.error().code(), code)
      << context << ": " << status.error().localizedDescription();
  EXPECT_EQ(status.error().path(), path) << context;
  EXPECT_EQ(status.error().localizedDescription(), description) << context;
}

// The links share the name "d", so the message is the same at whatever depth and the path is what
// tells the level.
void expectTooDeep(const Status& status, const std::string& path, const std::string& context) {
  expectStoppedAt(status, ErrorCode::TooDeep, path, "“d” is nested too deeply.", context);
}

// Drops the value of a walk so that its outcome can be checked like that of a copy or a removal.
template <typename T>
Status statusOf(const Result<T>& result) {
  if (result) return Status::success();
  return result.error();
}

TEST_F(DeepTreeTest, TheDepthBoundCountsTheNamedFolder) {
  // "/Library/tree" is the first level, so its chain fits with one link fewer.
  const std::string deepest = chainPath("/Library/tree", kMaxTreeDepth);
  // Removal comes last because the walk and the copy need the tree it takes away.
  const struct {
    const char* operation;
    std::function<Status()> act;
  } operations[] = {
      {"walk", [this] { return statusOf(files().walk("/Library/tree")); }},
      {"copy", [this] { return files().copyItem("/Library/tree", "/Library/copy"); }},
      {"remove", [this] { return files().removeItem("/Library/tree"); }},
  };
  // The chain that fits goes first and must leave nothing behind: the removal takes the tree, and
  // its branch below removes the copy, so the second round starts without either.
  for (const std::size_t links : {kMaxTreeDepth - 1, kMaxTreeDepth}) {
    SCOPED_TRACE(links);
    buildChain("/Library/tree", links);
    for (const auto& [operation, act] : operations) {
      Status acted = act();
      if (links < kMaxTreeDepth) {
        EXPECT_TRUE(acted) << operation << ": " << acted.error().localizedDescription();
      } else {
        expectTooDeep(acted, deepest, operation);
      }
    }
    auto copied = files().walk("/Library/copy");
    if (links < kMaxTreeDepth) {
      ASSERT_TRUE(copied) << copied.error().localizedDescription();
      // A walk does not list the folder it is given, so a tree of kMaxTreeDepth levels yields
      // kMaxTreeDepth - 1 entries.
      EXPECT_EQ(copied->size(), links);
      EXPECT_FALSE(files().existsNoFollow("/Library/tree"));
      ASSERT_TRUE(files().removeItem("/Library/copy"));
    } else {
      EXPECT_FALSE(files().existsNoFollow("/Library/copy")) << "the partial copy stays";
      // The upper folders outlive the failed removal, since they still hold the folder that was
      // too deep.
      EXPECT_TRUE(files().isDirectory(chainPath("/Library/tree", 10)));
    }
  }
}

// A local user's folder, thousands of levels deep, among ordinary items in a
// folder that root removes.
class HostileDepthTest : public DeepTreeTest {
 protected:
  void SetUp() override {
    // "a" sorts before "deep", and "m" and "z" after it, so a removal working in name order that
    // gave up at the first failure would leave siblings behind.
    root.writeFile("/Library/victim/a/file", "x");
    root.writeFile("/Library/victim/m/n/o/file", "x");
    root.writeFile("/Library/victim/z", "x");
    // Files lie at the first level, on both sides of the bound and at the bottom, so that a test
    // can tell how far down a removal went.
    buildChain("/Library/victim/deep", kHostileDepth,
               {1, kDeepestEntered, kDeepestEntered + 1, kHostileDepth});
  }
  // "/Library/victim" is the first level, "deep" the second.
  static constexpr std::size_t kDeepestEntered = kMaxTreeDepth - 2;
  // The n-th "d" is level n + 2 of the tree, so n = kMaxTreeDepth - 2 is the last one allowed, and
  // the next is the folder the errors must name.
  const std::string firstTooDeep = chainPath("/Library/victim/deep", kDeepestEntered + 1);
};

TEST_F(HostileDepthTest, RemovalTakesEverythingAboveTheBound) {
  const std::size_t descriptors = openDescriptors();
  expectTooDeep(files().removeItem("/Library/victim"), firstTooDeep, "remove");
  EXPECT_EQ(openDescriptors(), descriptors);
  for (const char* sibling : {"/Library/victim/a", "/Library/victim/m", "/Library/victim/z"})
    EXPECT_FALSE(files().existsNoFollow(sibling)) << sibling;
  EXPECT_FALSE(chainFileSurvives("/Library/victim/deep", 1));
  EXPECT_FALSE(chainFileSurvives("/Library/victim/deep", kDeepestEntered));
  EXPECT_TRUE(chainFileSurvives("/Library/victim/deep", kDeepestEntered + 1));
  EXPECT_TRUE(chainFileSurvives("/Library/victim/deep", kHostileDepth));
}

TEST_F(HostileDepthTest, WalkAndCopyStopCleanly) {
  const std::size_t descriptors = openDescriptors();
  expectTooDeep(statusOf(files().walk("/Library/victim")), firstTooDeep, "walk");
  // The error names the folder in the source, not the place in the copy that was being made.
  expectTooDeep(files().copyItem("/Library/victim", "/Library/copy"), firstTooDeep, "copy");
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_FALSE(files().existsNoFollow("/Library/copy")) << "the partial copy stays";
  EXPECT_TRUE(chainFileSurvives("/Library/victim/deep", kHostileDepth));
  EXPECT_TRUE(files().exists("/Library/victim/m/n/o/file"));
}

// A volume mounted inside a folder that root removes, walks or copies.
class VolumeInsideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.writeFile("/Library/victim/a/file", "x");
    root.writeFile("/Library/victim/z", "x");
    volume.emplace("tmpfs", root.host(kMountPoint));
    if (!volume->mounted()) GTEST_SKIP() << volume->failure();
    // Written after the mount, since a file put there earlier would lie hidden beneath the volume.
    root.writeFile("/Library/victim/mounted/data/file", "kept");
  }
  void expectVolumeUntouched() const {
    EXPECT_EQ(root.readFile("/Library/victim/mounted/data/file"), "kept");
  }
  // A failed walk is recorded as a failure here and then yields an empty list, so a test expecting
  // an empty list cannot pass by accident.
  std::vector<std::string> walked(const std::string& path) const {
    auto entries = files().walk(path);
    EXPECT_TRUE(entries) << path << ": " << entries.error().localizedDescription();
    std::vector<std::string> paths;
    if (entries) {
      for (const auto& entry : *entries) paths.push_back(entry.relativePath);
    }
    return paths;
  }

  static constexpr const char* kMountPoint = "/Library/victim/mounted";
  static constexpr const char* kOtherVolume = "“mounted” is on another volume.";
  platform::FileSystem& files() const { return root.files(); }

  quiltest::ScratchRoot root;
  // Filled in by SetUp. Declared after `root`, so it is destroyed first, while the folder it is
  // mounted in still exists.
  std::optional<quiltest::ScopedMount> volume;
};

TEST_F(VolumeInsideTest, RemovalLeavesTheVolumeAndTakesTheRest) {
  expectStoppedAt(files().removeItem("/Library/victim"), ErrorCode::Unsupported, kMountPoint,
                  kOtherVolume, "remove");
  EXPECT_FALSE(files().existsNoFollow("/Library/victim/a"));
  EXPECT_FALSE(files().existsNoFollow("/Library/victim/z"));
  expectVolumeUntouched();
}

TEST_F(VolumeInsideTest, WalkReportsTheVolumeWithoutEnteringIt) {
  // "mounted" is listed between its neighbours, but "mounted/data" is not.
  EXPECT_EQ(walked("/Library/victim"),
            (std::vector<std::string>{"a", "a/file", "mounted", "z"}));
  EXPECT_EQ(files().attributes(kMountPoint)->type, FileType::Directory);
  // Named itself, the volume is walked like any folder.
  EXPECT_EQ(walked(kMountPoint), (std::vector<std::string>{"data", "data/file"}));
}

TEST_F(VolumeInsideTest, CopyFailsRatherThanLeaveTheVolumeOut) {
  expectStoppedAt(files().copyItem("/Library/victim", "/Library/copy"), ErrorCode::Unsupported,
                  kMountPoint, kOtherVolume, "copy");
  EXPECT_FALSE(files().existsNoFollow("/Library/copy")) << "the partial copy stays";
  expectVolumeUntouched();
}

TEST_F(VolumeInsideTest, TheVolumeNamedItselfIsCopiedAndMovedFrom) {
  Status copied = files().copyItem(kMountPoint, "/Library/copy");
  ASSERT_TRUE(copied) << copied.error().localizedDescription();
  EXPECT_EQ(root.readFile("/Library/copy/data/file"), "kept");
  Status moved = files().moveItem("/Library/victim/mounted/data", "/Library/moved");
  ASSERT_TRUE(moved) << moved.error().localizedDescription();
  EXPECT_EQ(root.readFile("/Library/moved/file"), "kept");
  // The move has taken "data" off the volume, so its top folder is left empty.
  EXPECT_EQ(walked(kMountPoint), std::vector<std::string>{});
}

}  // namespace
}  // namespace platform::files
