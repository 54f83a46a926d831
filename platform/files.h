// The file system, addressed by macOS paths.
//
// Every call that changes something works without following a symbolic link
// that a user could have planted: removal walks by directory descriptors,
// owners and permissions change on the item itself, and new files are
// created exclusively and renamed into place. A process running as root
// goes through a symbolic link only when root made it; another user's link
// fails the call with ErrorCode::Refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {
namespace files {

enum class FileType { Regular, Directory, SymbolicLink, Other };

struct FileAttributes {
  FileType type;
  std::uint32_t ownerId;
  std::uint32_t groupId;
  std::string ownerName;  // from the machine's user database, else the number
  std::string groupName;
  std::uint32_t permissions;  // the low twelve mode bits
  std::uint64_t size;
  std::uint64_t linkCount;  // hard links to the item
};

struct WalkEntry {
  std::string relativePath;  // to the walked folder, "/"-separated
  FileType type;
};

// A buffered output stream over one open file or standard output.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual Status write(std::string_view text) = 0;
  virtual Status close() = 0;
  virtual bool isStandardOutput() const = 0;
};

// A file opened for appending, and what it was when it was opened: the
// attributes are those of the very file the stream writes to.
struct AppendedFile {
  std::unique_ptr<OutputStream> stream;  // each write goes out at once
  FileAttributes attributes;
};

struct UniqueFile {
  std::string path;  // the template with its run of "X" filled in
  std::unique_ptr<OutputStream> stream;
};

// An item below an opened folder, as it was when the folder was opened.
struct OpenedItem {
  std::string relativePath;  // below the folder, "/"-separated
  FileAttributes attributes;
};

// A folder opened once, and what the way to it and everything below it were
// then. What is read or copied from it later goes through the descriptor
// opened then, each step below it without following a link, so that a
// folder moved to its path meanwhile changes nothing that is read.
class OpenedFolder {
 public:
  virtual ~OpenedFolder() = default;
  // Where it was opened.
  virtual const std::string& path() const = 0;
  // Every folder from "/" down to it, itself last.
  virtual const std::vector<FileAttributes>& way() const = 0;
  // Every item below it, parents before their children; a link and a folder
  // on another volume are reported, never entered.
  virtual const std::vector<OpenedItem>& items() const = 0;
  // A regular file below it; one larger than `maximumSize` is refused as
  // ErrorCode::TooLarge before a byte is read.
  virtual Result<std::vector<std::uint8_t>> readBytes(std::string_view relativePath,
                                                      std::uint64_t maximumSize) = 0;
  // Copies the item below it to `to` as root installs for every user of the
  // machine: each item made root's, with its mode closed to writes by group
  // and others and without set-id bits; a link only when root owns it.
  // Fails when anything is at `to`.
  virtual Status installCopy(std::string_view relativePath, std::string_view to) = 0;
};

}  // namespace files

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Existence follows symbolic links: a dangling link does not exist. A path
  // that root is refused a way to counts as existing, so that the call
  // acting on it reports the refusal.
  virtual bool exists(std::string_view path) = 0;
  virtual bool isDirectory(std::string_view path) = 0;
  // Whether anything, a dangling link included, is at the path.
  virtual bool existsNoFollow(std::string_view path) = 0;

  // The item itself, not what a link at the path points to.
  virtual Result<files::FileAttributes> attributes(std::string_view path) = 0;

  // Removes a file, a link (never its target) or a whole folder tree.
  virtual Status removeItem(std::string_view path) = 0;
  // Copies a file or tree; fails when the destination exists.
  virtual Status copyItem(std::string_view from, std::string_view to) = 0;
  // Moves within or across volumes; fails when the destination exists.
  virtual Status moveItem(std::string_view from, std::string_view to) = 0;
  // Creates the folder and its missing parents with the given mode.
  virtual Status createDirectories(std::string_view path, std::uint32_t mode) = 0;
  Status createDirectories(std::string_view path) { return createDirectories(path, 0755); }

  virtual Status setPermissions(std::string_view path, std::uint32_t mode) = 0;
  // `userName` and `groupName` are looked up in the machine's user database.
  virtual Status setOwner(std::string_view path, std::string_view userName,
                          std::string_view groupName) = 0;
  virtual Status setOwnerIds(std::string_view path, std::uint32_t ownerId,
                             std::uint32_t groupId) = 0;

  // The folder at `path`, reached without following any link, on the way or
  // at the path; ErrorCode::Refused when a link is there.
  virtual Result<std::unique_ptr<files::OpenedFolder>> openFolder(std::string_view path) = 0;

  // Entry names of a folder, hidden ones included, sorted by name.
  virtual Result<std::vector<std::string>> listDirectory(std::string_view path) = 0;
  // Every entry below `path` at any depth, parents before their children.
  // Links are reported, never entered.
  virtual Result<std::vector<files::WalkEntry>> walk(std::string_view path) = 0;

  // Reads refuse, as ErrorCode::TooLarge, a file of more than `maximumSize`
  // bytes: each caller bounds what it reads by what the file can sensibly
  // hold, so that no file somebody planted can exhaust the reader's memory.
  virtual Result<std::vector<std::uint8_t>> readBytes(std::string_view path,
                                                      std::uint64_t maximumSize) = 0;
  // Reads a regular file as UTF-8; invalid UTF-8 is an InvalidFormat error.
  virtual Result<std::string> readText(std::string_view path, std::uint64_t maximumSize) = 0;
  // As readText, but only a regular file with one link at the path itself: a
  // symbolic link there is never followed, and a hard link to a file kept
  // elsewhere is not read.
  virtual Result<std::string> readRegularFileText(std::string_view path,
                                                  std::uint64_t maximumSize) = 0;

  // Writes a fresh file next to `path` and renames it over `path`, which may
  // be replaced whatever it is (a link at the path is replaced, not followed).
  virtual Status writeAtomically(std::string_view path, std::string_view bytes,
                                 std::uint32_t mode) = 0;
  Status writeAtomically(std::string_view path, std::string_view bytes) {
    return writeAtomically(path, bytes, 0644);
  }
  // Creates the file exclusively; fails when anything is at the path.
  virtual Status writeNewFile(std::string_view path, std::string_view bytes,
                              std::uint32_t mode) = 0;
  Status writeNewFile(std::string_view path, std::string_view bytes) {
    return writeNewFile(path, bytes, 0644);
  }

  // Opens the regular file at the path itself for appending, creating it
  // with `mode` when nothing is there; a link, a folder or anything else at
  // the path is refused.
  virtual Result<files::AppendedFile> openForAppending(std::string_view path,
                                                       std::uint32_t mode) = 0;

  virtual files::OutputStream& standardOutput() = 0;
  // mkstemps: the last run of "X" before a suffix of `suffixLength` bytes is
  // replaced by random characters; the file is created exclusively, mode 0600.
  virtual Result<files::UniqueFile> createUniqueFile(std::string_view pathTemplate,
                                                     int suffixLength) = 0;

  // The per-user temporary folder, created on demand, ending in "/".
  virtual std::string temporaryDirectory() = 0;
  // "/Library/Application Support"; created when `create` is set.
  virtual Result<std::string> localApplicationSupportDirectory(bool create) = 0;
};

}  // namespace platform
