// A file system mounted for one test, inside a mount namespace of the test
// process's own: nothing stays mounted on the host, even if the test dies.
#pragma once

#include <errno.h>
#include <sched.h>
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
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      failure_ = std::string("no private mount namespace: ") + strerror(errno);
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
  std::string target_;
  std::string failure_;
};

}  // namespace quiltest
