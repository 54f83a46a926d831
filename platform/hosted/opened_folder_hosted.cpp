// A folder opened once, by a walk from the machine's "/" that follows no
// link at all, and read or copied from through the descriptor taken then.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor_io.h"
#include "platform/posix/descriptor_tree.h"
#include "platform/hosted/hosted_file_system.h"
#include "platform/posix/unique_fd.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

using posix::CopyOwners;
using posix::copyTreeAt;
using posix::FolderEntry;
using posix::folderEntries;
using posix::kMaxTreeDepth;
using posix::readAll;
using posix::UniqueFd;

// Walks a path one piece at a time, noting the attributes of each folder on the way, then lists
// the tree below and hands the descriptor, the way and the list to a HostedOpenedFolder. That
// object's reads and copies start from the held descriptor, so renaming the folder or putting
// another in its place does not change where they begin. The opening walk and the later ones both
// split paths with piecesOf and step down with openFolderAt. The list is a snapshot from the
// opening, while readBytes and installCopy look their item up anew.
constexpr std::string_view kOpen = "open folder";
// O_NOFOLLOW guards only the last component of what is opened, so these flags keep links out only
// when each open is given a single name.
constexpr int kOpenFolderNoFollow = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Far more than any product's bundle holds, so that no tree a user builds
// can make the list exhaust memory.
constexpr std::size_t kMaximumItems = 100'000;

// The code is ELOOP even where the open itself failed with ENOTDIR, so callers see one error for a
// link.
Error throughALink(std::string_view operation, std::string_view macPath) {
  return Error(ErrorCode::Refused, std::string(operation), std::string(macPath),
               format("“%@” is reached through a link.", macPath), ELOOP);
}

// The pieces of a path below a folder: none empty, ".", or "..".
Result<std::vector<std::string>> piecesOf(std::string_view relative, std::string_view operation,
                                          std::string_view macPath) {
  // Empty pieces are dropped, so "/Library//Tools/" gives "Library" and "Tools", and "/" gives an
  // empty list, which openFolder accepts and parentOf refuses. A ".." is an error and is not
  // resolved, since it would climb out of the folder the walk started from.
  std::vector<std::string> pieces;
  for (std::string& piece : path::splitAtSlashes(relative)) {
    if (piece.empty()) continue;
    if (piece == "." || piece == "..")
      return Error(ErrorCode::InvalidArgument, std::string(operation), std::string(macPath),
                   format("“%@” is not a plain path.", macPath), EINVAL);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// The folder `name` in `parentFd`, a link there refused.
Result<UniqueFd> openFolderAt(int parentFd, const std::string& name, std::string_view operation,
                              std::string_view macPath) {
  UniqueFd folder(openat(parentFd, name.c_str(), kOpenFolderNoFollow));
  if (folder.valid()) return folder;
  // Saved first, because the fstatat below may overwrite errno.
  const int failure = errno;
  struct stat status;
  // With O_DIRECTORY a link can fail as ENOTDIR, just as a plain file does, so the entry itself is
  // examined to tell them apart. If that look fails too, the error of the open is the one
  // reported.
  if ((failure == ELOOP || failure == ENOTDIR) &&
      fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
    return throughALink(operation, macPath);
  return systemError(failure, operation, macPath);
}

// Owns the folder's descriptor but only refers to the machine root, which must outlive it.
class HostedOpenedFolder final : public files::OpenedFolder {
 public:
  HostedOpenedFolder(const MachineRoot& root, std::string path, UniqueFd folder,
                     std::vector<files::FileAttributes> way, std::vector<files::OpenedItem> items)
      : root_(root),
        path_(std::move(path)),
        folder_(std::move(folder)),
        way_(std::move(way)),
        items_(std::move(items)) {}

  const std::string& path() const override { return path_; }
  const std::vector<files::FileAttributes>& way() const override { return way_; }
  const std::vector<files::OpenedItem>& items() const override { return items_; }

  Result<std::vector<std::uint8_t>> readBytes(std::string_view relativePath,
                                              std::uint64_t maximumSize) override {
    const std::string macPath = path::appendingComponent(path_, relativePath);
    QUIL_ASSIGN_OR_RETURN(parent, parentOf(relativePath, "read", macPath));
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type check below
    // then turns it away. Type and size are taken from the open descriptor, so they describe the
    // very file that is read.
    UniqueFd file(openat(parent.folder.get(), parent.name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return systemError(errno, "read", macPath);
    struct stat status;
    if (fstat(file.get(), &status) != 0) return systemError(errno, "read", macPath);
    if (!S_ISREG(status.st_mode))
      return Error(ErrorCode::InvalidArgument, "read", macPath,
                   format("“%@” is not a file.", path::lastComponent(macPath)));
    // A file of exactly maximumSize passes. The limit goes to readAll as well, because the file
    // can grow after this check.
    if (std::uint64_t(status.st_size) > maximumSize)
      return Error(ErrorCode::TooLarge, "read", macPath,
                   format("“%@” is too large to be read.", path::lastComponent(macPath)));
    std::string bytes;
    if (const int failure = readAll(file.get(), bytes, std::size_t(maximumSize)); failure != 0)
      return systemError(failure, "read", macPath);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }

  Status installCopy(std::string_view relativePath, std::string_view to) override {
    const std::string fromPath = path::appendingComponent(path_, relativePath);
    // The source is found from the held folder, the destination from the machine root; a failure
    // to reach either returns before the copy starts.
    QUIL_ASSIGN_OR_RETURN(source, parentOf(relativePath, "install", fromPath));
    auto destination = root_.openParent(to, "install");
    if (!destination) return destination.error();
    const std::string toPath(to);
    return copyTreeAt({source.folder.get(), source.name, fromPath},
                      {destination->directory.get(), destination->name, toPath},
                      CopyOwners::MachineWide);
  }

 private:
  struct Parent {
    UniqueFd folder;
    std::string name;
  };

  // The folder that holds the item, reached from the opened folder.
  Result<Parent> parentOf(std::string_view relativePath, std::string_view operation,
                          std::string_view macPath) const {
    // Walks to the last piece but one and returns that folder with the last name still unopened:
    // for "a/b/c" it opens "a", then "b", and returns "b" with "c". The caller must itself deal
    // with a link at that name. macPath serves only for errors.
    QUIL_ASSIGN_OR_RETURN(pieces, piecesOf(relativePath, operation, macPath));
    if (pieces.empty())
      return Error(ErrorCode::InvalidArgument, std::string(operation), std::string(macPath),
                   format("“%@” names no item below “%@”.", relativePath, path_), EINVAL);
    // A duplicate, so that the loop can replace it and the caller can own the result while folder_
    // stays open for later calls. For a single piece the loop does not run and the duplicate is
    // returned.
    UniqueFd folder(fcntl(folder_.get(), F_DUPFD_CLOEXEC, 0));
    if (!folder.valid()) return systemError(errno, operation, macPath);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      QUIL_ASSIGN_OR_RETURN(next, openFolderAt(folder.get(), pieces[i], operation, macPath));
      folder = std::move(next);
    }
    return Parent{std::move(folder), pieces.back()};
  }

  const MachineRoot& root_;
  std::string path_;
  UniqueFd folder_;
  std::vector<files::FileAttributes> way_;
  std::vector<files::OpenedItem> items_;
};

}  // namespace

Result<std::unique_ptr<files::OpenedFolder>> HostedFileSystem::openFolder(std::string_view path) {
  if (!path::isAbsolute(path))
    return Error(ErrorCode::InvalidArgument, std::string(kOpen), std::string(path),
                 format("“%@” is not an absolute path.", path), EINVAL);
  QUIL_ASSIGN_OR_RETURN(pieces, piecesOf(path, kOpen, path));
  QUIL_ASSIGN_OR_RETURN(folder, root_.open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, kOpen));
  std::vector<files::FileAttributes> way;
  struct stat status;
  if (fstat(folder.get(), &status) != 0) return systemError(errno, kOpen, path);
  // One entry for "/" and one for each piece, the opened folder last: "/Library/Tools" gives
  // three. Each comes from the descriptor the walk goes on from, not from a second lookup by path.
  way.push_back(attributesOf(status));
  for (const std::string& piece : pieces) {
    QUIL_ASSIGN_OR_RETURN(next, openFolderAt(folder.get(), piece, kOpen, path));
    if (fstat(next.get(), &status) != 0) return systemError(errno, kOpen, path);
    way.push_back(attributesOf(status));
    folder = std::move(next);
  }

  // Everything below, by descriptors of its own, on the folder's volume.
  std::vector<files::OpenedItem> items;
  // One folder being listed: its descriptor, its entries, the index of the next one and its path
  // below the top, empty for the top itself. A stack of these replaces recursion.
  struct Level {
    UniqueFd folder;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
    std::string relative;
  };
  // `status` still holds the last fstat of the walk, which is that of the opened folder, also when
  // the path is "/".
  const dev_t volume = status.st_dev;
  std::vector<Level> levels;
  // The stack closes its descriptors as levels are popped, so it gets a duplicate and `folder` is
  // left for the returned object.
  UniqueFd top(fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!top.valid()) return systemError(errno, kOpen, path);
  QUIL_ASSIGN_OR_RETURN(entries, folderEntries(top.get(), kOpen, path));
  levels.push_back({std::move(top), std::move(entries), 0, {}});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    // The index advances before anything can `continue`, so no entry is visited twice. `level` and
    // `name` refer into the stack and must not be used after the push_back at the end of the loop,
    // which may move its elements.
    const std::string& name = level.entries[level.next++].name;
    const std::string relative = level.relative.empty() ? name : level.relative + "/" + name;
    struct stat item;
    if (fstatat(level.folder.get(), name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone while listed
      return systemError(errno, kOpen, path::appendingComponent(path, relative));
    }
    // The list may reach 100,000 items; one more fails the whole opening, and no partial list is
    // returned.
    if (items.size() == kMaximumItems)
      return Error(ErrorCode::TooLarge, std::string(kOpen), std::string(path),
                   format("“%@” holds too many items.", path::lastComponent(path)));
    items.push_back({relative, attributesOf(item)});
    // Links and mount points are listed with their attributes but not entered. A folder is listed
    // before what it holds.
    if (!S_ISDIR(item.st_mode) || item.st_dev != volume) continue;
    // The top counts as a level, so this bounds both the depth and the descriptors the stack keeps
    // open.
    if (levels.size() == kMaxTreeDepth)
      return Error(ErrorCode::TooDeep, std::string(kOpen), std::string(path),
                   format("“%@” is nested too deeply.", path::lastComponent(path)));
    const std::string macPath = path::appendingComponent(path, relative);
    // If the folder was replaced by a link since the fstatat, it is refused here. One that has
    // vanished since then fails the opening, unlike an entry already gone at the fstatat.
    QUIL_ASSIGN_OR_RETURN(child, openFolderAt(level.folder.get(), name, kOpen, macPath));
    QUIL_ASSIGN_OR_RETURN(childEntries, folderEntries(child.get(), kOpen, macPath));
    levels.push_back({std::move(child), std::move(childEntries), 0, relative});
  }
  return std::unique_ptr<files::OpenedFolder>(std::make_unique<HostedOpenedFolder>(
      root_, std::string(path), std::move(folder), std::move(way), std::move(items)));
}

}  // namespace platform::hosted
