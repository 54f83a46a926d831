#include "simulator/machine/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/hosted/machine_root.h"
#include "platform/hosted/unique_fd.h"

namespace simulator::host {
namespace {

using platform::hosted::systemError;
using platform::hosted::UniqueFd;

bool runningAsRoot() { return ::geteuid() == 0; }

platform::Status applyModeAndOwner(int fd, std::uint32_t mode, std::optional<Owner> owner,
                                   const std::string& hostPath) {
  if (owner && runningAsRoot() && ::fchown(fd, owner->uid, owner->gid) != 0)
    return systemError(errno, "fchown", hostPath);
  // After fchown, which clears the set-id bits.
  if (::fchmod(fd, mode) != 0) return systemError(errno, "fchmod", hostPath);
  return platform::Status::success();
}

platform::Status writeAll(int fd, std::string_view bytes, const std::string& hostPath) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return systemError(errno, "write", hostPath);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return platform::Status::success();
}

}  // namespace

// Each folder made here gets 0755 whatever the umask.
platform::Status makeMissingFolders(const std::string& hostPath) {
  if (::mkdir(hostPath.c_str(), 0755) != 0) {
    if (errno == EEXIST) return platform::Status::success();
    const std::string parent = std::filesystem::path(hostPath).parent_path();
    if (errno != ENOENT || parent == hostPath) return systemError(errno, "mkdir", hostPath);
    if (auto made = makeMissingFolders(parent); !made) return made;
    if (::mkdir(hostPath.c_str(), 0755) != 0) {
      if (errno == EEXIST) return platform::Status::success();
      return systemError(errno, "mkdir", hostPath);
    }
  }
  if (::chmod(hostPath.c_str(), 0755) != 0) return systemError(errno, "chmod", hostPath);
  return platform::Status::success();
}

platform::Status makeFolder(const std::string& hostPath, std::uint32_t mode,
                            std::optional<Owner> owner) {
  if (auto made = makeMissingFolders(hostPath); !made) return made;
  UniqueFd folder(::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return systemError(errno, "open", hostPath);
  return applyModeAndOwner(folder.get(), mode, owner, hostPath);
}

platform::Status writeFile(const std::string& hostPath, std::string_view bytes, std::uint32_t mode,
                           std::optional<Owner> owner) {
  std::string temporary = hostPath + ".quil-XXXXXX";
  UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.valid()) return systemError(errno, "mkstemp", hostPath);
  auto status = applyModeAndOwner(file.get(), mode, owner, hostPath);
  if (status) status = writeAll(file.get(), bytes, hostPath);
  file.reset();
  if (status && ::rename(temporary.c_str(), hostPath.c_str()) != 0)
    status = systemError(errno, "rename", hostPath);
  if (!status) ::unlink(temporary.c_str());
  return status;
}

platform::Result<std::string> readFile(const std::string& hostPath) {
  UniqueFd file(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return systemError(errno, "open", hostPath);
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return systemError(errno, "read", hostPath);
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

platform::Status copyFile(const std::string& from, const std::string& to, std::uint32_t mode) {
  auto bytes = readFile(from);
  if (!bytes) return bytes.error();
  return writeFile(to, *bytes, mode);
}

platform::Status makeHardLink(const std::string& existing, const std::string& hostPath) {
  if (::link(existing.c_str(), hostPath.c_str()) != 0) return systemError(errno, "link", hostPath);
  return platform::Status::success();
}

platform::Status makeSymbolicLink(const std::string& hostPath, const std::string& target) {
  if (::symlink(target.c_str(), hostPath.c_str()) != 0)
    return systemError(errno, "symlink", hostPath);
  return platform::Status::success();
}

platform::Status removeItem(const std::string& hostPath) {
  std::error_code error;
  std::filesystem::remove_all(hostPath, error);
  if (error) return systemError(error.value(), "remove", hostPath);
  return platform::Status::success();
}

}  // namespace simulator::host
