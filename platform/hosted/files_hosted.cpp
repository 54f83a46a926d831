// Items in the machine root: existence, attributes, and the operations on
// whole items and trees. Paths are resolved once, to a parent descriptor;
// below that every step is relative to a descriptor and never follows a link.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/hosted/descriptor_io.h"
#include "platform/hosted/hosted_file_system.h"
#include "platform/hosted/hosted_services.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

using files::FileType;
using files::WalkEntry;

constexpr int kOpenFolderNoFollow = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

FileType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISLNK(mode)) return FileType::SymbolicLink;
  return FileType::Other;
}

std::string ownerNameOf(UserDatabase& users, uid_t uid) {
  if (auto user = users.userWithId(uid)) return user->name;
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string groupNameOf(UserDatabase& users, gid_t gid) {
  if (auto name = users.groupNameWithId(gid)) return *name;
  group entry;
  group* found = nullptr;
  char buffer[4096];
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

// An entry of a listed folder, with the type the listing reported
// (DT_UNKNOWN when the file system does not say), which saves a stat.
struct FolderEntry {
  std::string name;
  unsigned char type;
  bool operator<(const FolderEntry& other) const { return name < other.name; }
};

// The entries of an open folder, sorted by name; `folderFd` stays open.
Result<std::vector<FolderEntry>> folderEntries(int folderFd, std::string_view operation,
                                               std::string_view macPath) {
  const int listing = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return systemError(errno, operation, macPath);
  DIR* folder = fdopendir(listing);
  if (!folder) {
    const int failure = errno;
    ::close(listing);
    return systemError(failure, operation, macPath);
  }
  // The duplicate shares the original's position.
  rewinddir(folder);
  std::vector<FolderEntry> entries;
  while (true) {
    errno = 0;
    const dirent* entry = readdir(folder);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
  }
  const int failure = errno;
  closedir(folder);
  if (failure != 0) return systemError(failure, operation, macPath);
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Removes `name` in `parentFd`, a folder's contents before the folder. Keeps
// going past a failure so that as much as possible goes; answers the first.
// `listedType` is what a listing said the entry is; DT_UNKNOWN asks.
Status removeAt(int parentFd, const std::string& name, const std::string& macPath,
                unsigned char listedType = DT_UNKNOWN) {
  constexpr std::string_view kOperation = "remove";
  bool isFolder = listedType == DT_DIR;
  if (listedType == DT_UNKNOWN) {
    struct stat status;
    if (fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      return systemError(errno, kOperation, macPath);
    isFolder = S_ISDIR(status.st_mode);
  }
  if (isFolder) {
    UniqueFd folder(openat(parentFd, name.c_str(), kOpenFolderNoFollow));
    if (folder.valid()) {
      auto entries = folderEntries(folder.get(), kOperation, macPath);
      if (!entries) return entries.error();
      Status firstFailure;
      for (const auto& entry : *entries) {
        Status removed = removeAt(folder.get(), entry.name,
                                  path::appendingComponent(macPath, entry.name), entry.type);
        if (!removed && firstFailure) firstFailure = removed;
      }
      if (!firstFailure) return firstFailure;
      if (unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0)
        return systemError(errno, kOperation, macPath);
      return Status::success();
    }
    // Swapped for something else since the check: remove that, unfollowed.
    if (errno != ENOTDIR && errno != ELOOP) return systemError(errno, kOperation, macPath);
  }
  if (unlinkat(parentFd, name.c_str(), 0) != 0) {
    // Listed as something else, a folder by now: look again.
    if (errno == EISDIR && listedType != DT_UNKNOWN) return removeAt(parentFd, name, macPath);
    return systemError(errno, kOperation, macPath);
  }
  return Status::success();
}

struct CopyEnd {
  int folderFd;
  const std::string& name;
  const std::string& macPath;
};

Status copyAt(const CopyEnd& from, const CopyEnd& to);

Status copyLink(const CopyEnd& from, const CopyEnd& to) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(from.folderFd, from.name.c_str(), target, sizeof target);
  if (length < 0) return systemError(errno, "copy", from.macPath);
  if (static_cast<size_t>(length) == sizeof target)
    return systemError(ENAMETOOLONG, "copy", from.macPath);
  target[length] = '\0';
  if (symlinkat(target, to.folderFd, to.name.c_str()) != 0)
    return systemError(errno, "copy", to.macPath);
  return Status::success();
}

Status copyFile(int sourceFd, const struct stat& status, const CopyEnd& to) {
  UniqueFd copy(openat(to.folderFd, to.name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!copy.valid()) return systemError(errno, "copy", to.macPath);
  int failure = copyAll(sourceFd, copy.get());
  const timespec times[2] = {status.st_atim, status.st_mtim};
  if (failure == 0 && fchmod(copy.get(), status.st_mode & 07777) != 0) failure = errno;
  if (failure == 0 && futimens(copy.get(), times) != 0) failure = errno;
  if (failure == 0) return Status::success();
  unlinkat(to.folderFd, to.name.c_str(), 0);
  return systemError(failure, "copy", to.macPath);
}

Status copyFolder(int sourceFd, const struct stat& status, const CopyEnd& from, const CopyEnd& to) {
  // Listed before the copy exists, so copying a folder into itself ends.
  auto entries = folderEntries(sourceFd, "copy", from.macPath);
  if (!entries) return entries.error();
  if (mkdirat(to.folderFd, to.name.c_str(), 0700) != 0)
    return systemError(errno, "copy", to.macPath);
  UniqueFd copy(openat(to.folderFd, to.name.c_str(), kOpenFolderNoFollow));
  Status copied = copy.valid() ? Status::success() : systemError(errno, "copy", to.macPath);
  for (std::size_t i = 0; copied && i < entries->size(); ++i) {
    const std::string& entry = (*entries)[i].name;
    copied = copyAt({sourceFd, entry, path::appendingComponent(from.macPath, entry)},
                    {copy.get(), entry, path::appendingComponent(to.macPath, entry)});
  }
  // Mode and date last: a read-only folder must still take its contents.
  const timespec times[2] = {status.st_atim, status.st_mtim};
  if (copied &&
      (fchmod(copy.get(), status.st_mode & 07777) != 0 || futimens(copy.get(), times) != 0)) {
    copied = systemError(errno, "copy", to.macPath);
  }
  if (!copied) static_cast<void>(removeAt(to.folderFd, to.name, to.macPath));
  return copied;
}

Status copyAt(const CopyEnd& from, const CopyEnd& to) {
  // Opened unfollowed first and typed by fstat, so what is copied is what
  // was checked.
  UniqueFd source(openat(from.folderFd, from.name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!source.valid()) {
    if (errno == ELOOP) return copyLink(from, to);
    return systemError(errno, "copy", from.macPath);
  }
  struct stat status;
  if (fstat(source.get(), &status) != 0) return systemError(errno, "copy", from.macPath);
  if (S_ISREG(status.st_mode)) return copyFile(source.get(), status, to);
  if (S_ISDIR(status.st_mode)) return copyFolder(source.get(), status, from, to);
  return Error(ErrorCode::Unsupported, "copy", from.macPath,
               format("“%@” couldn’t be copied because it is neither a file, a folder "
                      "nor a link.",
                      path::lastComponent(from.macPath)));
}

FileType typeOfListed(unsigned char listedType) {
  switch (listedType) {
    case DT_REG: return FileType::Regular;
    case DT_DIR: return FileType::Directory;
    case DT_LNK: return FileType::SymbolicLink;
    default: return FileType::Other;
  }
}

Status walkInto(int folderFd, const std::string& relativeFolder, std::string_view macPath,
                std::vector<WalkEntry>& entries) {
  const std::string folderMacPath = path::appendingComponent(macPath, relativeFolder);
  auto listed = folderEntries(folderFd, "walk", folderMacPath);
  if (!listed) return listed.error();
  for (const auto& [name, listedType] : *listed) {
    const std::string relative = relativeFolder.empty() ? name : relativeFolder + "/" + name;
    FileType type = typeOfListed(listedType);
    if (listedType == DT_UNKNOWN) {
      struct stat status;
      if (fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // removed while we walked
        return systemError(errno, "walk", path::appendingComponent(macPath, relative));
      }
      type = typeOf(status.st_mode);
    }
    entries.push_back({relative, type});
    if (type != FileType::Directory) continue;
    UniqueFd child(openat(folderFd, name.c_str(), kOpenFolderNoFollow));
    if (!child.valid()) {
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) continue;  // swapped
      return systemError(errno, "walk", path::appendingComponent(macPath, relative));
    }
    Status walked = walkInto(child.get(), relative, macPath, entries);
    if (!walked) return walked;
  }
  return Status::success();
}

// Root refused to go through another user's link: something is on the way,
// and the call that acts on the path will say why it goes no further.
bool foundOrRefused(const Result<UniqueFd>& item) { return item || isRefusedLink(item.error()); }

}  // namespace

bool HostedFileSystem::exists(std::string_view path) {
  return foundOrRefused(root_.open(path, O_PATH, 0, "exists"));
}

bool HostedFileSystem::isDirectory(std::string_view path) {
  return root_.open(path, O_PATH | O_DIRECTORY, 0, "is folder").ok();
}

bool HostedFileSystem::existsNoFollow(std::string_view path) {
  return foundOrRefused(root_.open(path, O_PATH | O_NOFOLLOW, 0, "exists"));
}

Result<files::FileAttributes> HostedFileSystem::attributes(std::string_view path) {
  auto item = root_.open(path, O_PATH | O_NOFOLLOW, 0, "get attributes");
  if (!item) return item.error();
  struct stat status;
  if (fstatat(item->get(), "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
    return systemError(errno, "get attributes", path);
  return files::FileAttributes{typeOf(status.st_mode),
                               status.st_uid,
                               status.st_gid,
                               ownerNameOf(users_, status.st_uid),
                               groupNameOf(users_, status.st_gid),
                               static_cast<std::uint32_t>(status.st_mode & 07777),
                               static_cast<std::uint64_t>(status.st_size)};
}

Status HostedFileSystem::removeItem(std::string_view path) {
  auto parent = root_.openParent(path, "remove");
  if (!parent) return parent.error();
  return removeAt(parent->directory.get(), parent->name, std::string(path));
}

Status HostedFileSystem::copyItem(std::string_view from, std::string_view to) {
  auto source = root_.openParent(from, "copy");
  if (!source) return source.error();
  auto destination = root_.openParent(to, "copy");
  if (!destination) return destination.error();
  const std::string fromPath(from), toPath(to);
  return copyAt({source->directory.get(), source->name, fromPath},
                {destination->directory.get(), destination->name, toPath});
}

Status HostedFileSystem::moveItem(std::string_view from, std::string_view to) {
  auto source = root_.openParent(from, "move");
  if (!source) return source.error();
  auto destination = root_.openParent(to, "move");
  if (!destination) return destination.error();
  if (renameat2(source->directory.get(), source->name.c_str(), destination->directory.get(),
                destination->name.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::success();
  }
  if (errno != EXDEV) return systemError(errno, "move", errno == EEXIST ? to : from);
  const std::string fromPath(from), toPath(to);
  Status copied = copyAt({source->directory.get(), source->name, fromPath},
                         {destination->directory.get(), destination->name, toPath});
  if (!copied) return copied;
  return removeAt(source->directory.get(), source->name, fromPath);
}

Status HostedFileSystem::createDirectories(std::string_view path, std::uint32_t mode) {
  constexpr std::string_view kOperation = "create folder";
  // What is there already, a link to a folder included, is looked up whole.
  const auto existingFolder = [&]() -> Status {
    auto folder = root_.open(path, O_PATH | O_DIRECTORY, 0, kOperation);
    if (!folder) return folder.error();
    return Status::success();
  };
  auto parent = root_.openParent(path, kOperation);
  if (!parent) {
    // "/", or a path that ends in "." or "..".
    if (parent.error().systemCode() == EINVAL) return existingFolder();
    if (parent.error().systemCode() != ENOENT) return parent.error();
    Status parentMade = createDirectories(path::deletingLastComponent(path), mode);
    if (!parentMade) return parentMade;
    parent = root_.openParent(path, kOperation);
    if (!parent) return parent.error();
  }
  const int folderFd = parent->directory.get();
  const char* name = parent->name.c_str();
  // Made private, then given its mode, so it is never wider than asked.
  if (mkdirat(folderFd, name, 0700) != 0) {
    if (errno != EEXIST) return systemError(errno, kOperation, path);
    // There already, made meanwhile by someone else, or a link stands there.
    struct stat status;
    if (fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
      return Status::success();
    return existingFolder();
  }
  UniqueFd folder(openat(folderFd, name, kOpenFolderNoFollow));
  if (!folder.valid() || fchmod(folder.get(), mode & 07777) != 0)
    return systemError(errno, kOperation, path);
  return Status::success();
}

Status HostedFileSystem::setPermissions(std::string_view path, std::uint32_t mode) {
  constexpr std::string_view kOperation = "set permissions";
  auto parent = root_.openParent(path, kOperation);
  if (!parent) return parent.error();
  UniqueFd item(
      openat(parent->directory.get(), parent->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!item.valid()) return systemError(errno, kOperation, path);
  struct stat status;
  if (fstat(item.get(), &status) != 0) return systemError(errno, kOperation, path);
  if (S_ISLNK(status.st_mode)) return systemError(ELOOP, kOperation, path);
  // fchmod refuses path-only descriptors; the descriptor's /proc entry names
  // the very item opened above (sockets and unreadable files included), so
  // nothing can be swapped in between.
  const std::string opened = "/proc/self/fd/" + std::to_string(item.get());
  if (chmod(opened.c_str(), mode & 07777) != 0) return systemError(errno, kOperation, path);
  return Status::success();
}

Status HostedFileSystem::setOwner(std::string_view path, std::string_view userName,
                                  std::string_view groupName) {
  const auto user = users_.userNamed(userName);
  if (!user) {
    return Error(ErrorCode::NotFound, "set owner", std::string(path),
                 format("There is no user named “%@”.", userName));
  }
  const auto groupId = users_.groupIdNamed(groupName);
  if (!groupId) {
    return Error(ErrorCode::NotFound, "set owner", std::string(path),
                 format("There is no group named “%@”.", groupName));
  }
  return setOwnerIds(path, user->uid, *groupId);
}

Status HostedFileSystem::setOwnerIds(std::string_view path, std::uint32_t ownerId,
                                     std::uint32_t groupId) {
  auto parent = root_.openParent(path, "set owner");
  if (!parent) return parent.error();
  // A link at the path gets the new owner itself; its target is left alone.
  if (fchownat(parent->directory.get(), parent->name.c_str(), ownerId, groupId,
               AT_SYMLINK_NOFOLLOW) != 0) {
    return systemError(errno, "set owner", path);
  }
  return Status::success();
}

Result<std::vector<std::string>> HostedFileSystem::listDirectory(std::string_view path) {
  auto folder = root_.open(path, O_RDONLY | O_DIRECTORY, 0, "list folder");
  if (!folder) return folder.error();
  auto entries = folderEntries(folder->get(), "list folder", path);
  if (!entries) return entries.error();
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (auto& entry : *entries) names.push_back(std::move(entry.name));
  return names;
}

Result<std::vector<WalkEntry>> HostedFileSystem::walk(std::string_view path) {
  auto folder = root_.open(path, O_RDONLY | O_DIRECTORY, 0, "walk");
  if (!folder) return folder.error();
  std::vector<WalkEntry> entries;
  Status walked = walkInto(folder->get(), "", path, entries);
  if (!walked) return walked.error();
  return entries;
}

std::unique_ptr<FileSystem> makeHostedFileSystem(const MachineRoot& root, UserDatabase& users) {
  return std::make_unique<HostedFileSystem>(root, users);
}

}  // namespace platform::hosted
