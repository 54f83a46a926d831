#include "platform/hosted/machine_root.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/root_walk.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

std::string withoutTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string canonical(const std::string& hostPath) {
  char resolved[PATH_MAX];
  if (!realpath(hostPath.c_str(), resolved)) return hostPath;
  return withoutTrailingSlashes(resolved);
}

Error notAbsolute(std::string_view operation, std::string_view macPath) {
  return Error(ErrorCode::InvalidArgument, std::string(operation), std::string(macPath),
               format("“%@” isn’t an absolute path.", macPath), EINVAL);
}

// The kernel would read such a path only up to the NUL: "/System\0.app"
// would name "/System".
std::optional<Error> unusablePath(std::string_view operation, std::string_view macPath) {
  if (macPath.find('\0') != std::string_view::npos) {
    return Error(ErrorCode::InvalidArgument, std::string(operation), std::string(macPath),
                 "The path contains a NUL character.", EINVAL);
  }
  if (!path::isAbsolute(macPath)) return notAbsolute(operation, macPath);
  return std::nullopt;
}

Result<std::string> hostPathOfDescriptor(int fd, std::string_view operation,
                                         std::string_view macPath) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length < 0) return systemError(errno, operation, macPath);
  if (static_cast<size_t>(length) == sizeof target)
    return systemError(ENAMETOOLONG, operation, macPath);
  return std::string(target, static_cast<size_t>(length));
}

std::string genericDescription(int errorNumber) {
  const char* reason = strerrordesc_np(errorNumber);
  return format("The operation couldn’t be completed. (%@)", reason ? reason : "Unknown error");
}

std::string describe(int errorNumber, const std::string& name) {
  if (name.empty()) return genericDescription(errorNumber);
  switch (errorNumber) {
    case ENOENT:
      return format("The file “%@” doesn’t exist.", name);
    case EACCES:
    case EPERM:
      return format("You don’t have permission to access “%@”.", name);
    case EEXIST:
      return format("An item named “%@” already exists.", name);
    case ENOTEMPTY:
      return format("The folder “%@” isn’t empty.", name);
    case ENOTDIR:
      return format("“%@” couldn’t be opened because a part of its path isn’t a folder.", name);
    case EISDIR:
      return format("“%@” is a folder.", name);
    case ELOOP:
      return format(
          "“%@” couldn’t be opened because it is a symbolic link or leads "
          "through too many of them.",
          name);
    case EROFS:
      return format("“%@” couldn’t be changed because the volume is read only.", name);
    case ENOSPC:
      return format("“%@” couldn’t be saved because there isn’t enough space.", name);
    case ENAMETOOLONG:
      return format("The name “%@” is too long.", name);
    case EILSEQ:
      return format(
          "The file “%@” couldn’t be opened because the text encoding of its "
          "contents can’t be determined.",
          name);
    default:
      return genericDescription(errorNumber);
  }
}

ErrorCode codeOf(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return ErrorCode::NotFound;
    case EEXIST:
      return ErrorCode::AlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorCode::PermissionDenied;
    case ENOTDIR:
      return ErrorCode::NotADirectory;
    case EISDIR:
      return ErrorCode::IsADirectory;
    case ENOTEMPTY:
      return ErrorCode::NotEmpty;
    case EINVAL:
    case ENAMETOOLONG:
    case EBADF:
      return ErrorCode::InvalidArgument;
    case EILSEQ:
      return ErrorCode::InvalidFormat;
    case ELOOP:
      return ErrorCode::Refused;
    case ETIMEDOUT:
      return ErrorCode::Timeout;
    case ECONNREFUSED:
      return ErrorCode::Refused;
    case ENOTSUP:
    case ENOSYS:
    case EXDEV:
      return ErrorCode::Unsupported;
    default:
      return ErrorCode::Io;
  }
}

}  // namespace

Result<std::unique_ptr<MachineRoot>> MachineRoot::open(std::string_view hostPath) {
  const std::string spelled = withoutTrailingSlashes(std::string(hostPath));
  const std::string folder = spelled.empty() ? "/" : spelled;
  UniqueFd root(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return systemError(errno, "open machine root", folder);
  const std::string resolved = spelled.empty() ? std::string() : canonical(spelled);
  return std::unique_ptr<MachineRoot>(
      new MachineRoot(std::move(root), spelled, resolved == "/" ? std::string() : resolved));
}

Result<std::unique_ptr<MachineRoot>> MachineRoot::openFromEnvironment() {
  const char* value = getenv(std::string(kMachineRootVariable).c_str());
  return open(value ? value : "");
}

Result<UniqueFd> MachineRoot::openBelowRoot(std::string_view macPath, int flags, int mode,
                                            std::string_view operation,
                                            std::string_view askedPath) const {
  if (auto unusable = unusablePath(operation, macPath)) return *unusable;
  return openByWalk(root_.get(), {macPath, flags, mode, operation, askedPath});
}

Result<ParentHandle> MachineRoot::openParent(std::string_view macPath,
                                             std::string_view operation) const {
  if (auto unusable = unusablePath(operation, macPath)) return *unusable;
  const std::string name = path::lastComponent(macPath);
  if (name == "/" || name == "." || name == "..") {
    return Error(ErrorCode::InvalidArgument, std::string(operation), std::string(macPath),
                 format("“%@” doesn’t name an item inside a folder.", macPath), EINVAL);
  }
  auto directory = openBelowRoot(path::deletingLastComponent(macPath), O_PATH | O_DIRECTORY, 0,
                                 operation, macPath);
  if (!directory) {
    const Error& error = directory.error();
    // Report the path asked about, not the parent the lookup stopped at.
    return Error(error.code(), error.operation(), std::string(macPath),
                 error.localizedDescription(), error.systemCode());
  }
  return ParentHandle{std::move(directory).value(), name};
}

Result<UniqueFd> MachineRoot::open(std::string_view macPath, int flags, int mode,
                                   std::string_view operation) const {
  return openBelowRoot(macPath, flags, mode, operation, macPath);
}

Result<std::string> MachineRoot::hostPathOf(std::string_view macPath,
                                            std::string_view operation) const {
  auto item = open(macPath, O_PATH, 0, operation);
  if (item) return hostPathOfDescriptor(item->get(), operation, macPath);
  if (item.error().systemCode() != ENOENT) return item.error();
  // Nothing there yet (a socket about to be bound): the place it would take,
  // provided not even a dangling link stands there to be followed later.
  auto parent = openParent(macPath, operation);
  if (!parent) return item.error();
  struct stat status;
  if (fstatat(parent->directory.get(), parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT) {
    return item.error();
  }
  auto folder = hostPathOfDescriptor(parent->directory.get(), operation, macPath);
  if (!folder) return folder.error();
  return path::appendingComponent(*folder, parent->name);
}

std::optional<std::string> MachineRoot::macPathOfHostPath(std::string_view hostPath) const {
  if (!path::isAbsolute(hostPath)) return std::nullopt;
  if (isRealRoot()) return std::string(hostPath);
  const auto inside = [&](const std::string& root) -> std::optional<std::string> {
    if (root.empty() || !hostPath.starts_with(root)) return std::nullopt;
    const std::string_view rest = hostPath.substr(root.size());
    if (rest.empty()) return std::string("/");
    if (rest.front() != '/') return std::nullopt;
    return std::string(rest);
  };
  if (auto macPath = inside(canonicalPath_)) return macPath;
  // Callers may also have spelled the root the way it was opened.
  return inside(spelledPath_);
}

bool isRefusedLink(const Error& error) {
  return error.code() == ErrorCode::Refused && error.systemCode() == kRefusedLinkSystemCode;
}

Error systemError(int errorNumber, std::string_view operation, std::string_view macPath) {
  return Error(codeOf(errorNumber), std::string(operation), std::string(macPath),
               describe(errorNumber, path::lastComponent(macPath)), errorNumber);
}

}  // namespace platform::hosted
