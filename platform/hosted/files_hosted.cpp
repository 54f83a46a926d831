// Items in the machine root: existence, attributes, and the operations on
// whole items and trees. Paths are resolved once, to a parent descriptor;
// below that every step is relative to a descriptor and never follows a link.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/hosted/hosted_file_system.h"
#include "platform/hosted/hosted_services.h"
#include "platform/linux/item_handle.h"
#include "platform/path.h"
#include "platform/posix/descriptor_io.h"
#include "platform/posix/descriptor_tree.h"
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

// Asks `users` first, then the system's password database, and falls back to the id in decimal, so
// a missing account is not an error.
std::string ownerNameOf(UserDatabase& users, uid_t uid) {
  if (auto user = users.userWithId(uid)) return user->name;
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  // A null `found` with result 0 means that there is no such user; a record too long for the
  // buffer gives ERANGE. Both fall through to the number.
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

// Root refused to go through another user's link: something is on the way,
// and the call that acts on the path will say why it goes no further.
bool foundOrRefused(const Result<UniqueFd>& item) { return item || isRefusedLink(item.error()); }

// A file with more than one link is also somewhere else, perhaps where
// only its owner put it: changing it here would change it there.
Status refuseHardLinked(const struct stat& status, std::string_view operation,
                        std::string_view path) {
  // Folders are exempt because their link count includes their subfolders: on many file systems
  // one with two subfolders has a count of 4.
  if (S_ISDIR(status.st_mode) || status.st_nlink <= 1) return Status::success();
  return Error(ErrorCode::Refused, std::string(operation), std::string(path),
               format("“%@” is a hard link to a file kept elsewhere.", path::lastComponent(path)),
               EMLINK);
}

// The item at a path itself, never what a link there points to, held
// open for a change of its mode or owner.
struct ItemToChange {
  UniqueFd item;
  struct stat status;
};

// Serves setPermissions and setOwnerIds. Both change the descriptor returned here, not the path,
// so replacing the entry after the checks can't redirect the change.
Result<ItemToChange> openItemToChange(const MachineRoot& root, std::string_view path,
                                      std::string_view operation) {
  auto parent = root.openParent(path, operation);
  if (!parent) return parent.error();
  ItemToChange opened{UniqueFd(openat(parent->directory.get(), parent->name.c_str(),
                                      linuxos::kItemHandle | O_NOFOLLOW | O_CLOEXEC)),
                      {}};
  // The test stops at the first failure, so errno belongs to the call that failed.
  if (!opened.item.valid() || fstat(opened.item.get(), &opened.status) != 0)
    return systemError(errno, operation, path);
  if (Status single = refuseHardLinked(opened.status, operation, path); !single)
    return single.error();
  return opened;
}

}  // namespace

// Looks through a link at the path. A lookup that fails for a reason other than a refused link
// counts as absent.
bool HostedFileSystem::exists(std::string_view path) {
  return foundOrRefused(root_.open(path, linuxos::kItemHandle, 0, "exists"));
}

// Unlike in exists, a refused link answers false here, because it isn't known to lead to a folder.
bool HostedFileSystem::isDirectory(std::string_view path) {
  return root_.open(path, linuxos::kItemHandle | O_DIRECTORY, 0, "is folder").ok();
}

// O_NOFOLLOW makes a link count by itself, so a dangling one exists here.
bool HostedFileSystem::existsNoFollow(std::string_view path) {
  return foundOrRefused(root_.open(path, linuxos::kItemHandle | O_NOFOLLOW, 0, "exists"));
}

Result<files::FileAttributes> HostedFileSystem::attributes(std::string_view path) {
  auto item = root_.open(path, linuxos::kItemHandle | O_NOFOLLOW, 0, "get attributes");
  if (!item) return item.error();
  struct stat status;
  if (const int failure = linuxos::statOfItem(item->get(), status))
    return systemError(failure, "get attributes", path);
  return attributesOf(status);
}

// Also called by openForAppending. The type is split from the mode, which keeps just the twelve
// permission, set-id and sticky bits.
files::FileAttributes HostedFileSystem::attributesOf(const struct stat& status) {
  return files::FileAttributes{typeOf(status.st_mode),
                               status.st_uid,
                               status.st_gid,
                               ownerNameOf(users_, status.st_uid),
                               groupNameOf(users_, status.st_gid),
                               static_cast<std::uint32_t>(status.st_mode & 07777),
                               static_cast<std::uint64_t>(status.st_size),
                               static_cast<std::uint64_t>(status.st_nlink)};
}

// openParent yields the folder's descriptor and the entry's name, so the item itself is neither
// opened nor followed here.
Status HostedFileSystem::removeItem(std::string_view path) {
  auto parent = root_.openParent(path, "remove");
  if (!parent) return parent.error();
  return posix::removeTreeAt(parent->directory.get(), parent->name, std::string(path));
}

// Both parents are opened before anything is copied, so a bad destination path fails without
// leaving a trace.
Status HostedFileSystem::copyItem(std::string_view from, std::string_view to) {
  auto source = root_.openParent(from, "copy");
  if (!source) return source.error();
  auto destination = root_.openParent(to, "copy");
  if (!destination) return destination.error();
  const std::string fromPath(from), toPath(to);
  return posix::copyTreeAt({source->directory.get(), source->name, fromPath},
                           {destination->directory.get(), destination->name, toPath});
}

// Renames when it can and otherwise, across file systems, copies the item and then removes the
// source.
Status HostedFileSystem::moveItem(std::string_view from, std::string_view to) {
  auto source = root_.openParent(from, "move");
  if (!source) return source.error();
  auto destination = root_.openParent(to, "move");
  if (!destination) return destination.error();
  const int moved =
      linuxos::renameWithoutReplacing(source->directory.get(), source->name.c_str(),
                                      destination->directory.get(), destination->name.c_str());
  if (moved == 0) return Status::success();
  // renameWithoutReplacing returns the error code itself. EEXIST concerns the destination, so that
  // path is named; other errors name the source. Only EXDEV, meaning two file systems, goes on to
  // the copy.
  if (moved != EXDEV) return systemError(moved, "move", moved == EEXIST ? to : from);
  const std::string fromPath(from), toPath(to);
  Status copied = posix::copyTreeAt({source->directory.get(), source->name, fromPath},
                                    {destination->directory.get(), destination->name, toPath});
  // Returning here keeps the source whenever the copy failed; only a finished copy may lead to its
  // removal.
  if (!copied) return copied;
  return posix::removeTreeAt(source->directory.get(), source->name, fromPath);
}

// Makes missing parents first, by calling itself with the same mode. For “/a/b/c” where only “/a”
// exists, openParent fails with ENOENT, the call for “/a/b” makes b, and the second openParent
// then succeeds and c is made.
Status HostedFileSystem::createDirectories(std::string_view path, std::uint32_t mode) {
  constexpr std::string_view kOperation = "create folder";
  // What is there already, a link to a folder included, is looked up whole.
  const auto existingFolder = [&]() -> Status {
    auto folder = root_.open(path, linuxos::kItemHandle | O_DIRECTORY, 0, kOperation);
    if (!folder) return folder.error();
    return Status::success();
  };
  auto parent = root_.openParent(path, kOperation);
  if (!parent) {
    // "/", or a path that ends in "." or "..".
    if (parent.error().systemCode() == EINVAL) return existingFolder();
    // ENOENT alone means that a parent is missing; another error can't be cured by making folders.
    if (parent.error().systemCode() != ENOENT) return parent.error();
    Status parentMade = createDirectories(path::deletingLastComponent(path), mode);
    if (!parentMade) return parentMade;
    // The first lookup failed, so the parent must be opened again now that it exists.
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
    // An existing folder is a success and keeps its mode; `mode` is applied only to folders made
    // here.
    if (fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
      return Status::success();
    // Follows a link, so one that leads to a folder succeeds and anything else returns the
    // lookup's error.
    return existingFolder();
  }
  // Opened unfollowed so that fchmod can't reach the target of a link put in the new folder's
  // place. fchmod also sets bits that the umask would have taken from mkdirat.
  UniqueFd folder(openat(folderFd, name, kOpenFolderNoFollow));
  if (!folder.valid() || fchmod(folder.get(), mode & 07777) != 0)
    return systemError(errno, kOperation, path);
  return Status::success();
}

Status HostedFileSystem::setPermissions(std::string_view path, std::uint32_t mode) {
  constexpr std::string_view kOperation = "set permissions";
  QUIL_ASSIGN_OR_RETURN(opened, openItemToChange(root_, path, kOperation));
  // The open gave the link itself. It is refused rather than followed, so the target's mode stays
  // as it is.
  if (S_ISLNK(opened.status.st_mode)) return systemError(ELOOP, kOperation, path);
  if (const int failure = linuxos::changeModeOfItem(opened.item.get(), mode))
    return systemError(failure, kOperation, path);
  return Status::success();
}

Status HostedFileSystem::setOwner(std::string_view path, std::string_view userName,
                                  std::string_view groupName) {
  // Both names are resolved before anything changes, so an unknown group leaves the owner as it
  // was.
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
  constexpr std::string_view kOperation = "set owner";
  // A link at the path gets the new owner itself; its target is left alone.
  QUIL_ASSIGN_OR_RETURN(opened, openItemToChange(root_, path, kOperation));
  if (const int failure = linuxos::changeOwnerOfItem(opened.item.get(), ownerId, groupId))
    return systemError(failure, kOperation, path);
  return Status::success();
}

Result<std::vector<std::string>> HostedFileSystem::listDirectory(std::string_view path) {
  // Without O_NOFOLLOW, a link to a folder may be listed by its own path.
  auto folder = root_.open(path, O_RDONLY | O_DIRECTORY, 0, "list folder");
  if (!folder) return folder.error();
  auto entries = posix::folderEntries(folder->get(), "list folder", path);
  if (!entries) return entries.error();
  std::vector<std::string> names;
  names.reserve(entries->size());
  // Only the names are passed on; they are moved out, since the listing is dropped afterwards.
  for (auto& entry : *entries) names.push_back(std::move(entry.name));
  return names;
}

Result<std::vector<WalkEntry>> HostedFileSystem::walk(std::string_view path) {
  auto folder = root_.open(path, O_RDONLY | O_DIRECTORY, 0, "walk");
  if (!folder) return folder.error();
  std::vector<WalkEntry> entries;
  Status walked = posix::walkTree(folder->get(), path, entries);
  // A failed walk returns the error alone; the entries gathered so far are dropped.
  if (!walked) return walked.error();
  return entries;
}

std::unique_ptr<FileSystem> makeHostedFileSystem(const MachineRoot& root, UserDatabase& users) {
  return std::make_unique<HostedFileSystem>(root, users);
}

}  // namespace platform::hosted
