/*
 * Makes folders, reads whole files and lays links through direct POSIX calls on host paths. No
 * state is shared, and a failure comes back as an error naming the call and one path. Nothing is
 * rolled back, so parents made before a failure stay.
 */
#include "simulator/machine/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/hosted/machine_root.h"
#include "platform/posix/descriptor_io.h"
#include "platform/posix/unique_fd.h"

namespace simulator::host {

using platform::posix::systemError;
using platform::posix::UniqueFd;

namespace {

// Each folder made here gets 0755 whatever the umask; those there stay.
platform::Status makeMissingFolders(const std::string& hostPath) {
  if (::mkdir(hostPath.c_str(), 0755) != 0) {
    if (errno == EEXIST) return platform::Status::success();
    const std::string parent = std::filesystem::path(hostPath).parent_path();
    // Only a missing parent is worth recursing for. A path that is its own parent, such as "/" or
    // an empty one, ends the recursion.
    if (errno != ENOENT || parent == hostPath) return systemError(errno, "mkdir", hostPath);
    QUIL_RETURN_IF_ERROR(makeMissingFolders(parent));
    if (::mkdir(hostPath.c_str(), 0755) != 0) {
      // A trailing slash leads here: for "/r/a/" the parent is "/r/a", so the recursion has
      // already made the folder.
      if (errno == EEXIST) return platform::Status::success();
      return systemError(errno, "mkdir", hostPath);
    }
  }
  if (::chmod(hostPath.c_str(), 0755) != 0) return systemError(errno, "chmod", hostPath);
  return platform::Status::success();
}

}  // namespace

platform::Status makeRootFolder(const std::string& hostPath) {
  QUIL_RETURN_IF_ERROR(makeMissingFolders(hostPath));
  // Needed for a folder that was already there, which makeMissingFolders leaves with its old mode.
  if (::chmod(hostPath.c_str(), 0755) != 0) return systemError(errno, "chmod", hostPath);
  return platform::Status::success();
}

platform::Result<std::string> readFile(const std::string& hostPath) {
  UniqueFd file(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return systemError(errno, "open", hostPath);
  std::string bytes;
  // Host files are the build's own: resources, keys and programs.
  constexpr std::size_t kMaximumHostFileSize = std::size_t(1) << 30;
  if (const int failure = platform::posix::readAll(file.get(), bytes, kMaximumHostFileSize))
    return systemError(failure, "read", hostPath);
  return bytes;
}

platform::Status makeHardLink(const std::string& existing, const std::string& hostPath) {
  // Fails when `hostPath` exists or lies on another file system.
  if (::link(existing.c_str(), hostPath.c_str()) != 0) return systemError(errno, "link", hostPath);
  return platform::Status::success();
}

platform::Status makeSymbolicLink(const std::string& hostPath, std::string_view target) {
  // The copy supplies the terminating null that a string_view need not have.
  if (::symlink(std::string(target).c_str(), hostPath.c_str()) != 0)
    return systemError(errno, "symlink", hostPath);
  return platform::Status::success();
}

}  // namespace simulator::host
