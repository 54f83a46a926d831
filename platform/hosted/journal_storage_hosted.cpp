#include "platform/hosted/journal_storage_hosted.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/hosted/machine_root.h"
#include "platform/linux/item_handle.h"
#include "platform/linux/item_stamp.h"
#include "platform/posix/descriptor_io.h"
#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

using posix::systemError;
using posix::UniqueFd;
using posix::writeAll;

// The item an open descriptor holds, itself, never what a link points to.
Result<files::ItemStamp> stampOfOpened(int item, std::string_view operation,
                                       std::string_view path) {
  files::ItemStamp stamp;
  if (const int failure = linuxos::stampOfItem(item, stamp); failure != 0)
    return systemError(failure, operation, path);
  return stamp;
}

class HostedDurableAppender final : public DurableAppender {
 public:
  HostedDurableAppender(UniqueFd file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}

  Status append(std::string_view bytes) override {
    if (const int failure = writeAll(file_.get(), bytes); failure != 0)
      return systemError(failure, "append to journal", path_);
    // The data and the size that reaches it; the times may lag.
    if (fdatasync(file_.get()) != 0) return systemError(errno, "append to journal", path_);
    return Status::success();
  }

 private:
  UniqueFd file_;
  std::string path_;
};

class HostedJournalStorage final : public JournalStorage {
 public:
  explicit HostedJournalStorage(const MachineRoot& root) : root_(root) {}

  Result<files::ItemStamp> stampOf(std::string_view path) override {
    constexpr std::string_view kOperation = "get stamp";
    auto item = root_.open(path, linuxos::kItemHandle | O_NOFOLLOW, 0, kOperation);
    if (!item) return item.error();
    return stampOfOpened(item->get(), kOperation, path);
  }

  Result<std::uint64_t> availableBytes(std::string_view path) override {
    constexpr std::string_view kOperation = "get free space";
    auto item = root_.open(path, linuxos::kItemHandle | O_NOFOLLOW, 0, kOperation);
    if (!item) return item.error();
    struct statvfs volume;
    if (fstatvfs(item->get(), &volume) != 0) return systemError(errno, kOperation, path);
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
  }

  Status setOwnerOfItem(std::string_view path, const files::ItemIdentity& expected,
                        std::uint32_t ownerId, std::uint32_t groupId) override {
    constexpr std::string_view kOperation = "set owner";
    QUIL_ASSIGN_OR_RETURN(item, openExpected(path, expected, kOperation));
    if (const int failure = linuxos::changeOwnerOfItem(item.get(), ownerId, groupId); failure != 0)
      return systemError(failure, kOperation, path);
    return Status::success();
  }

  Status setModeOfItem(std::string_view path, const files::ItemIdentity& expected,
                       std::uint32_t mode) override {
    constexpr std::string_view kOperation = "set permissions";
    QUIL_ASSIGN_OR_RETURN(item, openExpected(path, expected, kOperation));
    struct stat status;
    if (fstat(item.get(), &status) != 0) return systemError(errno, kOperation, path);
    if (S_ISLNK(status.st_mode)) return systemError(ELOOP, kOperation, path);
    if (const int failure = linuxos::changeModeOfItem(item.get(), mode); failure != 0)
      return systemError(failure, kOperation, path);
    return Status::success();
  }

  Result<std::unique_ptr<DurableAppender>> openDurableAppender(std::string_view path,
                                                               std::uint32_t mode) override {
    constexpr std::string_view kOperation = "open journal";
    auto parent = root_.openParent(path, kOperation);
    if (!parent) return parent.error();
    const int folder = parent->directory.get();
    const char* name = parent->name.c_str();
    constexpr int kAppend = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    bool made = true;
    UniqueFd file(openat(folder, name, kAppend | O_CREAT | O_EXCL, 0600));
    if (!file.valid() && errno == EEXIST) {
      made = false;
      file.reset(openat(folder, name, kAppend | O_NONBLOCK));
    }
    if (!file.valid()) return systemError(errno, kOperation, path);
    struct stat status;
    if (fstat(file.get(), &status) != 0) return systemError(errno, kOperation, path);
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
      return Error(ErrorCode::Refused, std::string(kOperation), std::string(path),
                   format("“%@” is not a file of its own.", path::lastComponent(path)));
    }
    if (made) {
      // Its mode exactly, whatever the umask; and its name in the folder
      // as lasting as what will be written to it (the folder is held by
      // path only, so it is opened to be synced).
      const UniqueFd listed(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (fchmod(file.get(), mode & 07777) != 0 || !listed.valid() || fsync(listed.get()) != 0)
        return systemError(errno, kOperation, path);
    }
    return std::unique_ptr<DurableAppender>(
        std::make_unique<HostedDurableAppender>(std::move(file), std::string(path)));
  }

 private:
  Result<UniqueFd> openExpected(std::string_view path, const files::ItemIdentity& expected,
                                std::string_view operation) {
    auto item = root_.open(path, linuxos::kItemHandle | O_NOFOLLOW, 0, operation);
    if (!item) return item.error();
    QUIL_ASSIGN_OR_RETURN(stamp, stampOfOpened(item->get(), operation, path));
    if (stamp.identity() != expected) {
      return Error(ErrorCode::Refused, std::string(operation), std::string(path),
                   format("Another item stands at “%@” now.", path));
    }
    return item;
  }

  const MachineRoot& root_;
};

}  // namespace

std::unique_ptr<JournalStorage> makeHostedJournalStorage(const MachineRoot& root) {
  return std::make_unique<HostedJournalStorage>(root);
}

}  // namespace platform::hosted
