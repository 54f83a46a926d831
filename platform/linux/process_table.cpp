#include "platform/linux/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/linux/item_handle.h"
#include "platform/posix/folder_stream.h"
#include "platform/posix/unique_fd.h"

namespace platform::linuxos {
namespace {

using posix::FolderStream;
using posix::UniqueFd;

std::optional<ProcessId> processIdNamed(std::string_view name) {
  ProcessId pid = 0;
  const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (failure != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

std::vector<ProcessId> processIds() {
  std::vector<ProcessId> pids;
  const FolderStream folder(::opendir("/proc"));
  if (!folder) return pids;
  while (const dirent* entry = ::readdir(folder.get())) {
    if (const auto pid = processIdNamed(entry->d_name)) pids.push_back(*pid);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::optional<std::string> hostPathOf(const UniqueFd& executable) {
  struct stat status;
  if (::fstat(executable.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::string path;
  if (pathOfDescriptor(executable.get(), path) != 0 || path.empty()) return std::nullopt;
  return path;
}

}  // namespace

std::vector<ProcessExecutable> processExecutables() {
  std::vector<ProcessExecutable> processes;
  for (const ProcessId pid : processIds()) {
    // The file itself, not a second look at the process: what is read next
    // belongs to this one opening even if the process ends meanwhile.
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    const UniqueFd executable(::open(exe.c_str(), kItemHandle | O_CLOEXEC));
    if (!executable.valid()) continue;  // ended, a kernel thread, or not ours to see
    if (auto hostPath = hostPathOf(executable)) processes.push_back({pid, std::move(*hostPath)});
  }
  return processes;
}

}  // namespace platform::linuxos
