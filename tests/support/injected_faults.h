// Faults a test injects into its machine from outside, each lifted when it
// goes out of scope (or sooner, by lift()). Mounts go into the test
// process's own mount namespace (tests/support/test_main.cpp), which the
// programs it starts share; they need root, and say why when they fail.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace quiltest {

// One fault in place until lift() or the end of its scope.
class InjectedFault {
 public:
  virtual ~InjectedFault() = default;
  // Empty when the fault is in place.
  virtual const std::string& failure() const = 0;
  virtual void lift() = 0;
};

class InjectedMount final : public InjectedFault {
 public:
  // A file system over the empty folder `hostFolder`, with its owner and
  // mode, that has no room left.
  static InjectedMount fullDisk(const std::string& hostFolder) {
    InjectedMount fault;
    if (!fault.canMount()) return fault;
    std::filesystem::create_directories(hostFolder);
    if (!std::filesystem::is_empty(hostFolder)) {
      fault.failure_ = hostFolder + " is not empty";
      return fault;
    }
    struct stat folder;
    if (::stat(hostFolder.c_str(), &folder) != 0) return fault.failed("stat " + hostFolder);
    const std::string options = "size=1m,mode=" + octal(folder.st_mode & 07777) +
                                ",uid=" + std::to_string(folder.st_uid) +
                                ",gid=" + std::to_string(folder.st_gid);
    if (::mount("tmpfs", hostFolder.c_str(), "tmpfs", 0, options.c_str()) != 0)
      return fault.failed("mount a tmpfs on " + hostFolder);
    fault.target_ = hostFolder;
    if (!fill(hostFolder + "/.filler")) return fault.failed("fill " + hostFolder);
    return fault;
  }

  // `hostFolder` as it is, read-only.
  static InjectedMount readOnly(const std::string& hostFolder) {
    InjectedMount fault;
    if (!fault.canMount()) return fault;
    if (::mount(hostFolder.c_str(), hostFolder.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return fault.failed("bind " + hostFolder);
    fault.target_ = hostFolder;
    if (::mount(nullptr, hostFolder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
        0)
      return fault.failed("make " + hostFolder + " read-only");
    return fault;
  }

  // A file system over `hostFolder` whose server has gone, as a network
  // home folder's does: whatever root does there, even a look at the folder
  // itself, fails ("Transport endpoint is not connected").
  static InjectedMount disconnected(const std::string& hostFolder) {
    InjectedMount fault;
    if (!fault.canMount()) return fault;
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) return fault.failed("open /dev/fuse");
    const std::string options =
        "fd=" + std::to_string(device) + ",rootmode=40755,user_id=0,group_id=0,allow_other";
    const int mounted =
        ::mount("quil-fault", hostFolder.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str());
    const int error = errno;
    // Without anybody to answer the device, the connection is gone.
    ::close(device);
    errno = error;
    if (mounted != 0) return fault.failed("mount a file system without a server on " + hostFolder);
    fault.target_ = hostFolder;
    return fault;
  }

  InjectedMount(InjectedMount&& other) noexcept
      : target_(std::move(other.target_)), failure_(std::move(other.failure_)) {
    other.target_.clear();
  }
  InjectedMount& operator=(InjectedMount&&) = delete;
  ~InjectedMount() override { lift(); }

  const std::string& failure() const override { return failure_; }

  void lift() override {
    if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
    target_.clear();
  }

 private:
  InjectedMount() = default;

  bool canMount() {
    std::error_code ignored;
    if (::geteuid() != 0) {
      failure_ = "mounting needs root";
    } else if (std::filesystem::read_symlink("/proc/self/ns/mnt", ignored) ==
               std::filesystem::read_symlink("/proc/1/ns/mnt", ignored)) {
      failure_ = "the test process has no mount namespace of its own";
    }
    return failure_.empty();
  }

  InjectedMount failed(const std::string& what) {
    failure_ = "cannot " + what + ": " + ::strerror(errno);
    lift();
    return std::move(*this);
  }

  static std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%o", mode);
    return text;
  }

  // Writes `filler` until the file system is full.
  static bool fill(const std::string& filler) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char kPage[4096] = {};
    while (::write(fd, kPage, sizeof kPage) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
  }

  std::string target_;
  std::string failure_;
};

// An item that root cannot remove, change or rename: the immutable flag on
// it, cleared again when this goes.
class ImmutableItem final : public InjectedFault {
 public:
  explicit ImmutableItem(std::string hostPath) : path_(std::move(hostPath)) {
    if (setFlag(true)) {
      set_ = true;
    } else {
      failure_ = "cannot make " + path_ + " immutable: " + ::strerror(errno);
    }
  }
  ~ImmutableItem() override { lift(); }
  ImmutableItem(const ImmutableItem&) = delete;
  ImmutableItem& operator=(const ImmutableItem&) = delete;

  const std::string& failure() const override { return failure_; }
  void lift() override {
    if (set_) set_ = !setFlag(false);
  }

 private:
  bool setFlag(bool immutable) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (set) {
      flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return set;
  }

  std::string path_;
  std::string failure_;
  bool set_ = false;
};

}  // namespace quiltest
