/*
 * Creates large numbers of empty files directly through system calls. fillFolders lets several
 * threads draw folders from one shared counter, and a FolderFiller fills each drawn folder from a
 * single thread. The first failure is kept under a lock and stops further folders from being
 * drawn; what was created until then stays.
 */
#include "simulator/machine/bulk_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/hosted/machine_root.h"
#include "platform/posix/unique_fd.h"

namespace simulator {
namespace {

using platform::Status;
using platform::posix::systemError;
using platform::posix::UniqueFd;

// Enough to keep the disk's queue full; more only contend for the folders.
constexpr unsigned kMaximumThreads = 8;

// Holds references only, so the machine and the folder must outlive it. In fillFolders it lives
// for one fill() call.
class FolderFiller {
 public:
  FolderFiller(const MachineFiles& machine, const BulkFolder& folder)
      : machine_(machine), folder_(folder) {}

  Status fill() {
    auto top = machine_.root().open(folder_.macPath,
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, "fill");
    if (!top) return top.error();
    std::size_t left = folder_.entries;
    // The Data folders count as entries too. For 250 entries, Data-0 and Data-1 take 101 each with
    // their 100 files, which leaves 48: Data-2 and 47 files.
    for (std::size_t index = 0; left > 0; ++index) {
      const std::string name = "Data-" + std::to_string(index);
      QUIL_ASSIGN_OR_RETURN(data, makeFolder(top->get(), name));
      --left;
      const std::size_t files = std::min(left, kBulkFilesPerFolder);
      for (std::size_t file = 0; file < files; ++file)
        QUIL_RETURN_IF_ERROR(makeFile(data.get(), name, "entry-" + std::to_string(file)));
      left -= files;
    }
    return Status::success();
  }

 private:
  platform::Result<UniqueFd> makeFolder(int parent, const std::string& name) {
    // Fails when the name exists, so filling a folder a second time ends at Data-0.
    if (::mkdirat(parent, name.c_str(), 0755) != 0) return failure("mkdir", name);
    UniqueFd folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return failure("open", name);
    QUIL_RETURN_IF_ERROR(giveOwner(folder.get(), name));
    return folder;
  }

  Status makeFile(int parent, const std::string& folder, const std::string& name) {
    UniqueFd file(
        ::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.valid()) return failure("create", folder + "/" + name);
    return giveOwner(file.get(), folder + "/" + name);
  }

  Status giveOwner(int fd, const std::string& name) {
    if (!machine_.givesOwners()) return Status::success();
    if (::fchown(fd, folder_.owner.uid, folder_.owner.gid) != 0) return failure("chown", name);
    return Status::success();
  }

  platform::Error failure(std::string_view operation, const std::string& name) const {
    return systemError(errno, operation, folder_.macPath + "/" + name);
  }

  const MachineFiles& machine_;
  const BulkFolder& folder_;
};

}  // namespace

Status fillFolders(const MachineFiles& machine, const std::vector<BulkFolder>& folders) {
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::optional<platform::Error> firstFailure;
  const auto work = [&] {
    for (std::size_t i = next++; i < folders.size(); i = next++) {
      const Status filled = FolderFiller(machine, folders[i]).fill();
      if (filled) continue;
      const std::lock_guard<std::mutex> lock(failureLock);
      if (!firstFailure) firstFailure = filled.error();
      // Ends the loops of the other threads once they finish the folder they are on, since each
      // index drawn from now on is past the end.
      next = folders.size();
    }
  };
  // hardware_concurrency may return 0, which clamp raises to 1. The calling thread works too, so
  // one thread fewer is started.
  const unsigned threads =
      std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaximumThreads);
  std::vector<std::thread> workers;
  for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work);
  work();
  // After the joins no other thread can write firstFailure, so it is read without the lock.
  for (std::thread& worker : workers) worker.join();
  if (firstFailure) return *firstFailure;
  return Status::success();
}

}  // namespace simulator
