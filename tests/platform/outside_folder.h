// A folder outside the machine root that no platform call may reach: a
// sentinel file and a small tree whose state is recorded when made, so a
// test can check that nothing read through a planted link changed them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quiltest {

class OutsideFolder {
 public:
  static constexpr std::string_view kSentinelText = "outside the machine";

  OutsideFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quil-outside-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = std::filesystem::canonical(pattern).string();
    std::ofstream(sentinel()) << kSentinelText;
    std::filesystem::create_directories(tree());
    std::ofstream(tree() + "/keep") << kSentinelText;
    chmod(sentinel().c_str(), 0644);
    chmod(tree().c_str(), 0755);
    lstat(sentinel().c_str(), &sentinelBefore_);
  }
  ~OutsideFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  OutsideFolder(const OutsideFolder&) = delete;
  OutsideFolder& operator=(const OutsideFolder&) = delete;

  const std::string& folder() const { return folder_; }
  std::string sentinel() const { return folder_ + "/sentinel"; }
  std::string tree() const { return folder_ + "/tree"; }

  // A link target that reaches `hostTarget` when the host follows a link at
  // `linkHostPath`, though inside the root its ".." steps stop at the root.
  static std::string relativeTarget(const std::string& linkHostPath,
                                    const std::string& hostTarget) {
    const auto from =
        std::filesystem::weakly_canonical(std::filesystem::path(linkHostPath).parent_path());
    return std::filesystem::relative(hostTarget, from).string();
  }

  void expectUntouched() const {
    struct stat now;
    ASSERT_EQ(lstat(sentinel().c_str(), &now), 0) << "the sentinel was removed";
    EXPECT_TRUE(S_ISREG(now.st_mode));
    EXPECT_EQ(now.st_mode, sentinelBefore_.st_mode);
    EXPECT_EQ(now.st_uid, sentinelBefore_.st_uid);
    EXPECT_EQ(now.st_gid, sentinelBefore_.st_gid);
    EXPECT_EQ(read(sentinel()), kSentinelText);
    EXPECT_EQ(read(tree() + "/keep"), kSentinelText);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tree())) {
      static_cast<void>(entry);
      ++entries;
    }
    EXPECT_EQ(entries, 1u) << "something was added to the outside tree";
  }

 private:
  static std::string read(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string folder_;
  struct stat sentinelBefore_ {};
};

}  // namespace quiltest
