#include "platform/posix/descriptor_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/path.h"
#include "platform/posix/descriptor_io.h"
#include "platform/posix/folder_stream.h"
#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/string_format.h"

namespace platform::posix {
namespace {

using files::FileType;
using files::WalkEntry;

constexpr int kOpenFolderNoFollow = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Appends a component to a path that the caller cuts back to the answered
// length on leaving, so a deep tree costs one growing string, not a path
// per level.
std::size_t appendComponent(std::string& path, std::string_view name) {
  const std::size_t previous = path.size();
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return previous;
}

Error tooDeep(std::string_view operation, std::string_view macPath) {
  return Error(ErrorCode::TooDeep, std::string(operation), std::string(macPath),
               format("“%@” is nested too deeply.", path::lastComponent(macPath)));
}

Error onAnotherVolume(std::string_view operation, std::string_view macPath) {
  return Error(ErrorCode::Unsupported, std::string(operation), std::string(macPath),
               format("“%@” is on another volume.", path::lastComponent(macPath)));
}

// The volume of an open item, where a tree operation stays.
Result<dev_t> volumeOf(int fd, std::string_view operation, std::string_view macPath) {
  struct stat status;
  if (fstat(fd, &status) != 0) return systemError(errno, operation, macPath);
  return status.st_dev;
}

// --- removal -------------------------------------------------------------------

constexpr std::string_view kRemove = "remove";

// Removes the entry unless it is a folder, which is opened instead, to be
// emptied first. Answers that folder, else an invalid descriptor once the
// entry is gone. `listedType` is what a listing said; DT_UNKNOWN asks.
Result<UniqueFd> unlinkOrOpenFolder(int parentFd, const std::string& name,
                                    std::string_view macPath, unsigned char listedType) {
  bool isFolder = listedType == DT_DIR;
  if (listedType == DT_UNKNOWN) {
    struct stat status;
    if (fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      return systemError(errno, kRemove, macPath);
    isFolder = S_ISDIR(status.st_mode);
  }
  if (isFolder) {
    UniqueFd folder(openat(parentFd, name.c_str(), kOpenFolderNoFollow));
    if (folder.valid()) return folder;
    // Swapped for something else since the check: remove that, unfollowed.
    if (errno != ENOTDIR && errno != ELOOP) return systemError(errno, kRemove, macPath);
  }
  if (unlinkat(parentFd, name.c_str(), 0) != 0) {
    // Listed as something else, a folder by now: look again.
    if (errno == EISDIR && listedType != DT_UNKNOWN)
      return unlinkOrOpenFolder(parentFd, name, macPath, DT_UNKNOWN);
    return systemError(errno, kRemove, macPath);
  }
  return UniqueFd();
}

// Empties and removes one folder tree on one volume, one open level per
// folder on the way down. A failure marks the folder it happened in, which
// then stays, and so do the folders above it.
class TreeRemoval {
 public:
  TreeRemoval(int parentFd, const std::string& name, const std::string& macPath, dev_t volume)
      : parentFd_(parentFd), name_(name), path_(macPath), volume_(volume) {}

  Status run(UniqueFd folder) {
    enter(std::move(folder), path_.size());
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.next == level.entries.size()) {
        leave();
        continue;
      }
      const FolderEntry& entry = level.entries[level.next++];
      const std::size_t pathLength = appendComponent(path_, entry.name);
      auto folder = unlinkOrOpenFolder(level.folder.get(), entry.name, path_, entry.type);
      if (!folder) {
        fail(folder.error());
      } else if (folder->valid()) {
        if (auto volume = volumeOf(folder->get(), kRemove, path_); !volume) {
          fail(volume.error());
        } else if (*volume != volume_) {
          fail(onAnotherVolume(kRemove, path_));
        } else if (levels_.size() == kMaxTreeDepth) {
          fail(tooDeep(kRemove, path_));
        } else {
          enter(std::move(folder).value(), pathLength);
          continue;
        }
      }
      path_.resize(pathLength);
    }
    return firstFailure_;
  }

 private:
  struct Level {
    UniqueFd folder;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
    std::size_t parentPathLength;
    bool failed = false;
  };

  // `path_` names the folder until it is left.
  void enter(UniqueFd folder, std::size_t parentPathLength) {
    auto entries = folderEntries(folder.get(), kRemove, path_);
    if (!entries) {
      fail(entries.error());
      path_.resize(parentPathLength);
      return;
    }
    levels_.push_back({std::move(folder), std::move(entries).value(), 0, parentPathLength});
  }

  void leave() {
    const bool failed = levels_.back().failed;
    const std::size_t parentPathLength = levels_.back().parentPathLength;
    levels_.pop_back();
    if (failed) {
      markFailed();
    } else {
      const int parentFd = levels_.empty() ? parentFd_ : levels_.back().folder.get();
      const std::string& name =
          levels_.empty() ? name_ : levels_.back().entries[levels_.back().next - 1].name;
      if (unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0)
        fail(systemError(errno, kRemove, path_));
    }
    path_.resize(parentPathLength);
  }

  void fail(Error error) {
    if (firstFailure_) firstFailure_ = std::move(error);
    markFailed();
  }
  void markFailed() {
    if (!levels_.empty()) levels_.back().failed = true;
  }

  const int parentFd_;
  const std::string& name_;
  std::string path_;
  const dev_t volume_;
  std::vector<Level> levels_;
  Status firstFailure_;
};

// --- copy ----------------------------------------------------------------------

constexpr std::string_view kCopy = "copy";

constexpr std::uint32_t kSetIdBits = S_ISUID | S_ISGID;
constexpr std::uint32_t kWritesByOthers = S_IWGRP | S_IWOTH;

// A copy made by root keeps its source's owner, so that a user's link,
// file or program never becomes root's; a copy that does not keep the
// owner loses any set-user-id and set-group-id bit. A machine-wide copy is
// root's, closed to others' writes, without set-id bits. Answers the mode to
// give the copy, whose owner is set here; the mode is set last.
std::uint32_t takeOwnerOf(const struct stat& source, int copyFd, CopyOwners owners) {
  const std::uint32_t mode = source.st_mode & 07777;
  if (owners == CopyOwners::MachineWide) {
    if (geteuid() == 0) static_cast<void>(fchown(copyFd, 0, 0));
    return mode & ~(kSetIdBits | kWritesByOthers);
  }
  const bool ownerKept = geteuid() == 0 ? fchown(copyFd, source.st_uid, source.st_gid) == 0
                                        : source.st_uid == geteuid() && source.st_gid == getegid();
  return ownerKept ? mode : mode & ~kSetIdBits;
}

Status copyLink(const CopyEnd& from, const CopyEnd& to, CopyOwners owners) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(from.folderFd, from.name.c_str(), target, sizeof target);
  if (length < 0) return systemError(errno, kCopy, from.macPath);
  if (static_cast<size_t>(length) == sizeof target)
    return systemError(ENAMETOOLONG, kCopy, from.macPath);
  target[length] = '\0';
  struct stat source;
  if (fstatat(from.folderFd, from.name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0)
    return systemError(errno, kCopy, from.macPath);
  if (owners == CopyOwners::MachineWide && source.st_uid != 0) {
    return Error(ErrorCode::Refused, std::string(kCopy), from.macPath,
                 format("“%@” is another user's link, which is not installed for every user.",
                        path::lastComponent(from.macPath)));
  }
  if (symlinkat(target, to.folderFd, to.name.c_str()) != 0)
    return systemError(errno, kCopy, to.macPath);
  // Root walks through links that root owns: a copy of a user's link stays theirs.
  if (geteuid() == 0 && fchownat(to.folderFd, to.name.c_str(), source.st_uid, source.st_gid,
                                 AT_SYMLINK_NOFOLLOW) != 0) {
    const int failure = errno;
    unlinkat(to.folderFd, to.name.c_str(), 0);
    return systemError(failure, kCopy, to.macPath);
  }
  return Status::success();
}

Status copyFile(int sourceFd, const struct stat& status, const CopyEnd& to, CopyOwners owners) {
  UniqueFd copy(openat(to.folderFd, to.name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!copy.valid()) return systemError(errno, kCopy, to.macPath);
  int failure = copyAll(sourceFd, copy.get());
  const timespec times[2] = {status.st_atim, status.st_mtim};
  if (failure == 0 && fchmod(copy.get(), takeOwnerOf(status, copy.get(), owners)) != 0)
    failure = errno;
  if (failure == 0 && futimens(copy.get(), times) != 0) failure = errno;
  if (failure == 0) return Status::success();
  unlinkat(to.folderFd, to.name.c_str(), 0);
  return systemError(failure, kCopy, to.macPath);
}

// An item opened unfollowed and typed by fstat, so that what is copied is
// what was checked; a link is left unopened.
struct CopySource {
  UniqueFd fd;  // none for a link
  struct stat status;

  bool isFolder() const { return fd.valid() && S_ISDIR(status.st_mode); }
};

Result<CopySource> openCopySource(const CopyEnd& from) {
  CopySource source{UniqueFd(openat(from.folderFd, from.name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
                    {}};
  if (!source.fd.valid()) {
    if (errno == ELOOP) return source;
    return systemError(errno, kCopy, from.macPath);
  }
  if (fstat(source.fd.get(), &source.status) != 0) return systemError(errno, kCopy, from.macPath);
  return source;
}

// Anything but a folder: a link, a file, or what no copy is made of.
Status copyLeaf(const CopySource& source, const CopyEnd& from, const CopyEnd& to,
                CopyOwners owners) {
  if (!source.fd.valid()) return copyLink(from, to, owners);
  if (S_ISREG(source.status.st_mode)) return copyFile(source.fd.get(), source.status, to, owners);
  return Error(ErrorCode::Unsupported, std::string(kCopy), from.macPath,
               format("“%@” couldn’t be copied because it is neither a file, a folder "
                      "nor a link.",
                      path::lastComponent(from.macPath)));
}

// Copies one folder tree on one volume, one open level per folder on the
// way down, each holding the source folder and its copy. Stops at the first
// failure, with every folder closed again; what was made is the caller's to
// remove.
class TreeCopy {
 public:
  TreeCopy(const std::string& fromPath, const std::string& toPath, dev_t volume, CopyOwners owners)
      : fromPath_(fromPath), toPath_(toPath), volume_(volume), owners_(owners) {}

  Status run(CopySource top, const CopyEnd& to) {
    Status copied = enter(std::move(top), to, {fromPath_.size(), toPath_.size()});
    while (copied && !levels_.empty()) copied = step();
    levels_.clear();
    return copied;
  }

  // Whether the copy of the top folder was made, and so is to be removed
  // when the copy fails.
  bool madeCopy() const { return madeCopy_; }

 private:
  struct PathLengths {
    std::size_t from, to;
  };
  struct Level {
    CopySource source;
    UniqueFd copy;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
    PathLengths parentLengths;
  };

  // Copies the next entry of the innermost folder, or finishes that folder.
  Status step() {
    Level& level = levels_.back();
    if (level.next == level.entries.size()) return leave();
    const std::string& name = level.entries[level.next++].name;
    const PathLengths parentLengths{appendComponent(fromPath_, name),
                                    appendComponent(toPath_, name)};
    const CopyEnd from{level.source.fd.get(), name, fromPath_};
    const CopyEnd to{level.copy.get(), name, toPath_};
    auto source = openCopySource(from);
    if (!source) return source.error();
    if (source->isFolder()) {
      // Leaving part of the tree out would answer success for less than a copy.
      if (source->status.st_dev != volume_) return onAnotherVolume(kCopy, fromPath_);
      if (levels_.size() == kMaxTreeDepth) return tooDeep(kCopy, fromPath_);
      return enter(std::move(source).value(), to, parentLengths);
    }
    Status copied = copyLeaf(*source, from, to, owners_);
    restore(parentLengths);
    return copied;
  }

  // The paths name the folder and its copy until it is left.
  Status enter(CopySource source, const CopyEnd& to, PathLengths parentLengths) {
    // Listed before the copy exists, so copying a folder into itself ends.
    auto entries = folderEntries(source.fd.get(), kCopy, fromPath_);
    if (!entries) return entries.error();
    if (mkdirat(to.folderFd, to.name.c_str(), 0700) != 0)
      return systemError(errno, kCopy, toPath_);
    madeCopy_ = true;
    UniqueFd copy(openat(to.folderFd, to.name.c_str(), kOpenFolderNoFollow));
    if (!copy.valid()) return systemError(errno, kCopy, toPath_);
    levels_.push_back(
        {std::move(source), std::move(copy), std::move(entries).value(), 0, parentLengths});
    return Status::success();
  }

  Status leave() {
    const Level& level = levels_.back();
    // Mode and date last: a read-only folder must still take its contents.
    const struct stat& status = level.source.status;
    const timespec times[2] = {status.st_atim, status.st_mtim};
    if (fchmod(level.copy.get(), takeOwnerOf(status, level.copy.get(), owners_)) != 0 ||
        futimens(level.copy.get(), times) != 0) {
      return systemError(errno, kCopy, toPath_);
    }
    const PathLengths parentLengths = level.parentLengths;
    levels_.pop_back();
    restore(parentLengths);
    return Status::success();
  }

  void restore(PathLengths lengths) {
    fromPath_.resize(lengths.from);
    toPath_.resize(lengths.to);
  }

  std::string fromPath_;
  std::string toPath_;
  const dev_t volume_;
  const CopyOwners owners_;
  std::vector<Level> levels_;
  bool madeCopy_ = false;
};

// --- walk ----------------------------------------------------------------------

constexpr std::string_view kWalk = "walk";

FileType typeOfListed(unsigned char listedType) {
  switch (listedType) {
    case DT_REG: return FileType::Regular;
    case DT_DIR: return FileType::Directory;
    case DT_LNK: return FileType::SymbolicLink;
    default: return FileType::Other;
  }
}

// The listed folder `name` opened to be walked, or none when it is not to be
// entered: swapped for something else since the listing, or the root of
// another volume, which is reported but stays unvisited.
Result<UniqueFd> folderToWalkInto(int parentFd, const std::string& name, dev_t volume,
                                  std::string_view macPath) {
  UniqueFd folder(openat(parentFd, name.c_str(), kOpenFolderNoFollow));
  if (!folder.valid()) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return UniqueFd();
    return systemError(errno, kWalk, macPath);
  }
  auto folderVolume = volumeOf(folder.get(), kWalk, macPath);
  if (!folderVolume) return folderVolume.error();
  if (*folderVolume != volume) return UniqueFd();
  return folder;
}

}  // namespace

Result<std::vector<FolderEntry>> folderEntries(int folderFd, std::string_view operation,
                                               std::string_view macPath) {
  UniqueFd listing(fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
  if (!listing.valid()) return systemError(errno, operation, macPath);
  FolderStream folder(fdopendir(listing.get()));
  if (!folder) return systemError(errno, operation, macPath);
  listing.release();  // the stream owns it now
  // The duplicate shares the original's position.
  rewinddir(folder.get());
  std::vector<FolderEntry> entries;
  while (true) {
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
  auto folder = unlinkOrOpenFolder(parentFd, name, macPath, DT_UNKNOWN);
  if (!folder) return folder.error();
  if (!folder->valid()) return Status::success();
  auto volume = volumeOf(folder->get(), kRemove, macPath);
  if (!volume) return volume.error();
  return TreeRemoval(parentFd, name, macPath, *volume).run(std::move(folder).value());
}

Status copyTreeAt(const CopyEnd& from, const CopyEnd& to, CopyOwners owners) {
  auto source = openCopySource(from);
  if (!source) return source.error();
  if (!source->isFolder()) return copyLeaf(*source, from, to, owners);
  TreeCopy copy(from.macPath, to.macPath, source->status.st_dev, owners);
  Status copied = copy.run(std::move(source).value(), to);
  if (!copied && copy.madeCopy()) static_cast<void>(removeTreeAt(to.folderFd, to.name, to.macPath));
  return copied;
}

Status walkTree(int folderFd, std::string_view macPath, std::vector<WalkEntry>& out) {
  struct Level {
    UniqueFd owned;  // none for the walked folder, which the caller holds
    int folder;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
    std::size_t parentPathLength;
  };
  auto volume = volumeOf(folderFd, kWalk, macPath);
  if (!volume) return volume.error();
  auto listed = folderEntries(folderFd, kWalk, macPath);
  if (!listed) return listed.error();
  std::vector<Level> levels;
  levels.push_back({UniqueFd(), folderFd, std::move(listed).value(), 0, 0});
  std::string relative;  // the entry's path below the walked folder
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      relative.resize(level.parentPathLength);
      levels.pop_back();
      continue;
    }
    const auto& [name, listedType] = level.entries[level.next++];
    const std::size_t parentPathLength = appendComponent(relative, name);
    FileType type = typeOfListed(listedType);
    if (listedType == DT_UNKNOWN) {
      struct stat status;
      if (fstatat(level.folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
          return systemError(errno, kWalk, path::appendingComponent(macPath, relative));
        relative.resize(parentPathLength);  // removed while we walked
        continue;
      }
      type = typeOfListed(IFTODT(status.st_mode));
    }
    out.push_back({relative, type});
    if (type == FileType::Directory) {
      const std::string childPath = path::appendingComponent(macPath, relative);
      auto child = folderToWalkInto(level.folder, name, *volume, childPath);
      if (!child) return child.error();
      if (child->valid()) {
        if (levels.size() == kMaxTreeDepth) return tooDeep(kWalk, childPath);
        auto entries = folderEntries(child->get(), kWalk, childPath);
        if (!entries) return entries.error();
        const int childFd = child->get();
        levels.push_back(
            {std::move(child).value(), childFd, std::move(entries).value(), 0, parentPathLength});
        continue;
      }
    }
    relative.resize(parentPathLength);
  }
  return Status::success();
}

}  // namespace platform::posix
