/*
 * Lists, removes, copies and walks folder trees, recursing into nested folders with the open
 * descriptor of the folder above and the entry's name. folderEntries feeds the other operations:
 * it reads a whole listing into memory and closes its stream before the caller acts on an entry,
 * so entries can be removed meanwhile and no stream stays open down the tree. Path strings travel
 * along for the error messages; the system calls take a descriptor and a name. Failures come back
 * as Status or Result values.
 */
#include "platform/hosted/descriptor_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/hosted/descriptor_io.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/unique_fd.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

using files::FileType;
using files::WalkEntry;

// O_DIRECTORY and O_NOFOLLOW together make the open fail when the name has become a file or a
// link, even if it was a folder a moment before.
constexpr int kOpenFolderNoFollow = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct FolderStreamCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};
using FolderStream = std::unique_ptr<DIR, FolderStreamCloser>;

// `listedType` is what a listing said the entry is; DT_UNKNOWN asks.
Status removeAt(int parentFd, const std::string& name, const std::string& macPath,
                unsigned char listedType = DT_UNKNOWN) {
  constexpr std::string_view kOperation = "remove";
  bool isFolder = listedType == DT_DIR;
  // Only an unknown type costs an fstatat. A listed type is taken as a hint, and the fallbacks
  // below deal with one that no longer holds.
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
      // Starts as success, and the loop records a failure only while none is held: if the second
      // and fourth of five entries fail, the fifth is still tried and the second's failure is
      // returned.
      Status firstFailure;
      for (const auto& entry : *entries) {
        Status removed = removeAt(folder.get(), entry.name,
                                  path::appendingComponent(macPath, entry.name), entry.type);
        if (!removed && firstFailure) firstFailure = removed;
      }
      // With an entry left behind, removing the folder could only fail as not empty and hide the
      // real reason.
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

Status copyLink(const CopyEnd& from, const CopyEnd& to) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(from.folderFd, from.name.c_str(), target, sizeof target);
  if (length < 0) return systemError(errno, "copy", from.macPath);
  // readlinkat cuts a long target off without an error and adds no terminator. A length equal to
  // the buffer may therefore be a cut one; refusing it also leaves room for the zero byte at
  // target[length].
  if (static_cast<size_t>(length) == sizeof target)
    return systemError(ENAMETOOLONG, "copy", from.macPath);
  target[length] = '\0';
  if (symlinkat(target, to.folderFd, to.name.c_str()) != 0)
    return systemError(errno, "copy", to.macPath);
  return Status::success();
}

// Carries over contents, permission bits and the access and modification times; the owner is not
// set here.
Status copyFile(int sourceFd, const struct stat& status, const CopyEnd& to) {
  UniqueFd copy(openat(to.folderFd, to.name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!copy.valid()) return systemError(errno, "copy", to.macPath);
  int failure = copyAll(sourceFd, copy.get());
  const timespec times[2] = {status.st_atim, status.st_mtim};
  // The times come after the contents because writing would move the modification time on. Each
  // step runs only if those before it succeeded, so `failure` keeps the first error.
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
  // 0700 lets the owner fill the folder whatever the source's mode. An existing destination fails
  // here with EEXIST, before the cleanup below could touch it.
  if (mkdirat(to.folderFd, to.name.c_str(), 0700) != 0)
    return systemError(errno, "copy", to.macPath);
  UniqueFd copy(openat(to.folderFd, to.name.c_str(), kOpenFolderNoFollow));
  Status copied = copy.valid() ? Status::success() : systemError(errno, "copy", to.macPath);
  for (std::size_t i = 0; copied && i < entries->size(); ++i) {
    const std::string& entry = (*entries)[i].name;
    copied = copyTreeAt({sourceFd, entry, path::appendingComponent(from.macPath, entry)},
                        {copy.get(), entry, path::appendingComponent(to.macPath, entry)});
  }
  // Mode and date last: a read-only folder must still take its contents.
  const timespec times[2] = {status.st_atim, status.st_mtim};
  if (copied &&
      (fchmod(copy.get(), status.st_mode & 07777) != 0 || futimens(copy.get(), times) != 0)) {
    copied = systemError(errno, "copy", to.macPath);
  }
  // The cleanup's own result is dropped so that the caller sees why the copy failed.
  if (!copied) static_cast<void>(removeAt(to.folderFd, to.name, to.macPath));
  return copied;
}

FileType typeOfListed(unsigned char listedType) {
  switch (listedType) {
    case DT_REG: return FileType::Regular;
    case DT_DIR: return FileType::Directory;
    case DT_LNK: return FileType::SymbolicLink;
    default: return FileType::Other;
  }
}

// `entries` is shared by the whole recursion. `relativeFolder` is empty at the top, which keeps
// the first level's names free of a leading slash: “a”, then “a/b”.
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
      // IFTODT turns the mode's type bits into a DT_ value, so both sources of the type go through
      // one mapping.
      type = typeOfListed(IFTODT(status.st_mode));
    }
    entries.push_back({relative, type});
    // The entry is already recorded, so a folder that vanishes or is swapped before it is opened
    // stays in the result without children.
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

}  // namespace

Result<std::vector<FolderEntry>> folderEntries(int folderFd, std::string_view operation,
                                               std::string_view macPath) {
  // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
  // the caller's descriptor stays open.
  UniqueFd listing(fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
  if (!listing.valid()) return systemError(errno, operation, macPath);
  FolderStream folder(fdopendir(listing.get()));
  if (!folder) return systemError(errno, operation, macPath);
  listing.release();  // the stream owns it now
  // The duplicate shares the original's position.
  rewinddir(folder.get());
  std::vector<FolderEntry> entries;
  while (true) {
    // readdir returns null both at the end and on an error; only errno, cleared first, tells them
    // apart.
    errno = 0;
    const dirent* entry = readdir(folder.get());
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
  }
  if (errno != 0) return systemError(errno, operation, macPath);
  std::sort(entries.begin(), entries.end());
  return entries;
}

Status removeTreeAt(int parentFd, const std::string& name, const std::string& macPath) {
  return removeAt(parentFd, name, macPath);
}

Status copyTreeAt(const CopyEnd& from, const CopyEnd& to) {
  // Opened unfollowed first and typed by fstat, so what is copied is what
  // was checked.
  UniqueFd source(openat(from.folderFd, from.name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; the pipe is then
  // refused by its type below.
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

Status walkTree(int folderFd, std::string_view macPath, std::vector<WalkEntry>& out) {
  return walkInto(folderFd, "", macPath, out);
}

}  // namespace platform::hosted
