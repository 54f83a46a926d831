#include "platform/linux/root_lookup.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/platform/as_another_user.h"

namespace platform::linuxos {
namespace {

using posix::UniqueFd;

constexpr uid_t kAlice = 501;
constexpr uid_t kBob = 502;
constexpr gid_t kStaff = 20;

bool kernelHasOpenat2() {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
  if (fd >= 0) ::close(static_cast<int>(fd));
  return fd >= 0 || errno != ENOSYS;
}

// A machine root laid out the same way each time, with links where the
// walk must judge them.
class LaidRoot {
 public:
  LaidRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quil-lookup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    host_ = std::filesystem::canonical(pattern).string();
    ::chmod(host_.c_str(), 0755);
    namespace fs = std::filesystem;
    fs::create_directories(host_ + "/etc");
    fs::create_directories(host_ + "/Library/Folder/sub");
    std::ofstream(host_ + "/etc/marker") << "inside";
    fs::create_directory_symlink("/etc", host_ + "/Library/x");
    fs::create_symlink("/nowhere", host_ + "/Library/dangling");
    fs::create_symlink("../Library/Folder", host_ + "/etc/up");
    fs::create_directory_symlink("/etc", host_ + "/Library/alices");
    fs::create_directories(host_ + "/Users/alice/private");
    std::ofstream(host_ + "/Users/alice/private/file") << "hers";
    if (geteuid() == 0) {
      ::lchown((host_ + "/Library/alices").c_str(), kAlice, kStaff);
      ::chown((host_ + "/Users/alice/private").c_str(), kAlice, kStaff);
      ::chmod((host_ + "/Users/alice/private").c_str(), 0700);
    }
    fd_.reset(::open(host_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  ~LaidRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(host_, ignored);
  }

  int fd() const { return fd_.get(); }

  // What an answer amounts to, comparable across two roots: where the
  // descriptor leads inside its root, its open mode and its type; or the
  // error as callers see it.
  std::string outcome(const Result<UniqueFd>& opened) const {
    if (!opened) {
      const Error& error = opened.error();
      return "failed " + std::to_string(static_cast<int>(error.code())) + " errno " +
             std::to_string(error.systemCode()) + " [" + error.operation() + "] [" + error.path() +
             "] " + error.localizedDescription();
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(opened->get())).c_str(),
                                      target, sizeof target);
    std::string where = length < 0 ? "?" : std::string(target, static_cast<size_t>(length));
    if (where.starts_with(host_)) where = "<root>" + where.substr(host_.size());
    struct stat status {};
    ::fstatat(opened->get(), "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
    return "opened " + where + " flags " +
           std::to_string(::fcntl(opened->get(), F_GETFL) & ~O_NOFOLLOW) + " fdflags " +
           std::to_string(::fcntl(opened->get(), F_GETFD)) + " type " +
           std::to_string(status.st_mode & S_IFMT);
  }

 private:
  std::string host_;
  UniqueFd fd_;
};

struct Lookup {
  const char* macPath;
  int flags;
};

const std::string kLongName(NAME_MAX + 1, 'n');

const std::vector<Lookup>& lookups() {
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  static const std::vector<Lookup> all = {
      {"/", O_PATH | O_DIRECTORY},
      {"/", O_RDONLY},
      {"/etc/marker", O_RDONLY},
      {"/etc/marker", O_PATH | O_NOFOLLOW},
      {"/etc/marker", O_RDONLY | O_DIRECTORY},
      {"/etc/marker", O_PATH | O_NONBLOCK},
      {"/etc/marker", O_RDWR | O_TRUNC | O_NOFOLLOW},
      {"/etc/marker/", O_PATH},
      {"/etc/marker/.", O_PATH},
      {"/etc/marker/..", O_PATH},
      {"/etc/marker/item", O_RDONLY},
      {"/../../../etc/marker", O_RDONLY},
      {"/Library/Folder/../../etc/marker", O_RDONLY},
      {"/Library/..", O_PATH | O_DIRECTORY},
      {"/Library//Folder//sub", O_PATH | O_DIRECTORY},
      {"/Library/Folder/", O_RDONLY | O_DIRECTORY},
      {"/Library/Folder", O_WRONLY},
      {"/missing", O_PATH},
      {"/missing/item", O_PATH},
      {"/Library/x", O_PATH},
      {"/Library/x", O_PATH | O_NOFOLLOW},
      {"/Library/x", O_RDONLY | O_NOFOLLOW},
      {"/Library/x", O_RDONLY | O_DIRECTORY | O_NOFOLLOW},
      {"/Library/x/", O_PATH},
      {"/Library/x/marker", O_RDONLY},
      {"/etc/up/sub", O_PATH | O_DIRECTORY},
      {"/Library/dangling", O_PATH},
      {"/Library/dangling", O_PATH | O_NOFOLLOW},
      {"/Library/dangling", O_WRONLY | O_CREAT | O_NOFOLLOW},
      {"/Library/alices", O_PATH},
      {"/Library/alices", O_PATH | O_NOFOLLOW},
      {"/Library/alices/marker", O_RDONLY},
      {"/Users/alice/private/file", O_RDONLY},
      {"/Library/new", kCreate},
      {"/Library/new", kCreate},
      {"/Library/newFolder/", kCreate},
      {"/Library/x/made", kCreate},
      {"/Library/Folder/made", O_WRONLY | O_CREAT | O_TRUNC},
      {"/Library/Folder/..", O_WRONLY | O_CREAT},
  };
  return all;
}

// The differences between the lookup and the walk alone, each on its own
// identical root, the lookups made in the same order on both.
std::vector<std::string> differencesFromTheWalk(const LaidRoot& looked, const LaidRoot& walked) {
  std::vector<std::string> differences;
  std::vector<Lookup> all = lookups();
  const std::string longPath = "/Library/" + kLongName;
  all.push_back({longPath.c_str(), O_RDONLY});
  for (const Lookup& lookup : all) {
    const WalkRequest request{lookup.macPath, lookup.flags, 0644, "look up", lookup.macPath};
    const std::string mine = looked.outcome(openInRoot(looked.fd(), request));
    const std::string walk = walked.outcome(openByWalk(walked.fd(), request));
    if (mine != walk) {
      differences.push_back(std::string(lookup.macPath) + " flags " + std::to_string(lookup.flags) +
                            ":\n  lookup: " + mine + "\n  walk:   " + walk);
    }
  }
  return differences;
}

TEST(RootLookupTest, AnswersAsTheWalkDoes) {
  {
    const LaidRoot looked, walked;
    for (const std::string& difference : differencesFromTheWalk(looked, walked))
      ADD_FAILURE() << difference;
  }
  if (geteuid() != 0) return;
  // A standard user follows every link, and meets folders closed to them.
  const LaidRoot looked, walked;
  const auto same = quiltest::checkAsUser(kBob, kStaff, [&] {
    const auto differences = differencesFromTheWalk(looked, walked);
    for (const std::string& difference : differences) std::cerr << difference << '\n';
    return differences.empty();
  });
  if (!same) GTEST_SKIP() << "could not become another user";
  EXPECT_TRUE(*same) << "as uid 502 the lookup and the walk answered differently";
}

TEST(RootLookupTest, OneCallAnswersWhereNoLinkIsOnThePath) {
  if (!kernelHasOpenat2()) GTEST_SKIP() << "this kernel lacks openat2()";
  const LaidRoot root;
  const struct {
    const char* macPath;
    int flags;
    bool answered;
  } cases[] = {
      {"/etc/marker", O_RDONLY, true},
      {"/missing/item", O_PATH, true},
      {"/../etc/marker", O_RDONLY, true},
      {"/Library/Folder/sub", O_PATH | O_DIRECTORY, true},
      {"/Library/x", O_PATH | O_NOFOLLOW, true},  // the link itself, asked for
      {"/Library/x", O_PATH, false},
      {"/Library/x/marker", O_RDONLY, false},
      {"/etc/up/sub", O_PATH, false},
      {"/Library/dangling", O_WRONLY | O_CREAT, false},
  };
  for (const auto& c : cases) {
    const auto answer = openWithoutLinks(root.fd(), {c.macPath, c.flags, 0, "look up", c.macPath});
    EXPECT_EQ(answer.has_value(), c.answered) << c.macPath;
  }
  const auto marker = openWithoutLinks(root.fd(), {"/etc/marker", O_RDONLY, 0, "read", ""});
  ASSERT_TRUE(marker && *marker);
  char text[16] = {};
  EXPECT_EQ(::read((**marker).get(), text, sizeof text - 1), 6);
  EXPECT_STREQ(text, "inside");
}

}  // namespace
}  // namespace platform::linuxos
