// A file system mounted for one test, inside the mount namespace of the test
// process's own that the test main entered (tests/support/test_main.cpp):
// nothing stays mounted on the host, even if the test dies.
#pragma once

#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace quiltest {

class ScopedMount {
 public:
  ScopedMount(const std::string& type, const std::string& hostTarget) {
    if (geteuid() != 0) {
      failure_ = "mounting needs root";
      return;
    }
    if (!inPrivateNamespace()) {
      failure_ = "the test process has no mount namespace of its own";
      return;
    }
    std::filesystem::create_directories(hostTarget);
    if (mount(type.c_str(), hostTarget.c_str(), type.c_str(), 0, nullptr) != 0) {
      failure_ = "cannot mount " + type + ": " + strerror(errno);
      return;
    }
    target_ = hostTarget;
  }
  ~ScopedMount() {
    if (!target_.empty()) umount2(target_.c_str(), MNT_DETACH);
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  bool mounted() const { return !target_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  static bool inPrivateNamespace() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/ns/mnt", ignored) !=
           std::filesystem::read_symlink("/proc/1/ns/mnt", ignored);
  }

  std::string target_;
  std::string failure_;
};

}  // namespace quiltest
