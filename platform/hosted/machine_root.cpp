#include "platform/hosted/machine_root.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/item_handle.h"
#include "platform/linux/root_lookup.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

// "/srv/mac//" becomes "/srv/mac", and "/" becomes "", the form that stands for the real root.
std::string withoutTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string canonical(const std::string& hostPath) {
  char resolved[PATH_MAX];
  // When the path can't be resolved, the given spelling is kept instead of failing.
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
  std::string path;
  if (const int failure = linuxos::pathOfDescriptor(fd, path))
    return systemError(failure, operation, macPath);
  return path;
}

}  // namespace

Result<std::unique_ptr<MachineRoot>> MachineRoot::open(std::string_view hostPath) {
  const std::string spelled = withoutTrailingSlashes(std::string(hostPath));
  const std::string folder = spelled.empty() ? "/" : spelled;
  UniqueFd root(::open(folder.c_str(), linuxos::kItemHandle | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return systemError(errno, "open machine root", folder);
  const std::string resolved = spelled.empty() ? std::string() : canonical(spelled);
  return std::unique_ptr<MachineRoot>(
      new MachineRoot(std::move(root), spelled, resolved == "/" ? std::string() : resolved));
}

Result<std::unique_ptr<MachineRoot>> MachineRoot::openFromEnvironment() {
  // An unset variable and an empty one mean the same: the real root.
  const char* value = getenv(std::string(kMachineRootVariable).c_str());
  return open(value ? value : "");
}

Result<UniqueFd> MachineRoot::openBelowRoot(std::string_view macPath, int flags, int mode,
                                            std::string_view operation,
                                            std::string_view askedPath) const {
  if (auto unusable = unusablePath(operation, macPath)) return *unusable;
  return linuxos::openInRoot(root_.get(), {macPath, flags, mode, operation, askedPath});
}

Result<ParentHandle> MachineRoot::openParent(std::string_view macPath,
                                             std::string_view operation) const {
  if (auto unusable = unusablePath(operation, macPath)) return *unusable;
  const std::string name = path::lastComponent(macPath);
  if (name == "/" || name == "." || name == "..") {
    return Error(ErrorCode::InvalidArgument, std::string(operation), std::string(macPath),
                 format("“%@” doesn’t name an item inside a folder.", macPath), EINVAL);
  }
  auto directory = openBelowRoot(path::deletingLastComponent(macPath),
                                 linuxos::kItemHandle | O_DIRECTORY, 0, operation, macPath);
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
  auto item = open(macPath, linuxos::kItemHandle, 0, operation);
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
    // An empty root would be a prefix of any path and is skipped.
    if (root.empty() || !hostPath.starts_with(root)) return std::nullopt;
    const std::string_view rest = hostPath.substr(root.size());
    if (rest.empty()) return std::string("/");
    // The match must end at a component border. With the root "/srv/mac", "/srv/mac/etc" gives
    // "/etc" and "/srv/mac" gives "/", but "/srv/macros" leaves "ros" and lies outside.
    if (rest.front() != '/') return std::nullopt;
    return std::string(rest);
  };
  if (auto macPath = inside(canonicalPath_)) return macPath;
  // Callers may also have spelled the root the way it was opened.
  return inside(spelledPath_);
}

bool isRefusedLink(const Error& error) {
  return error.code() == ErrorCode::Refused &&
         error.systemCode() == linuxos::kRefusedLinkSystemCode;
}

}  // namespace platform::hosted
