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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform::files {

enum class FileType { Regular, Directory, SymbolicLink, Other };

struct FileAttributes {
  FileType type;
  std::uint32_t ownerId;
  std::uint32_t groupId;
  std::string ownerName;  // from the machine's user database, else the number
  std::string groupName;
  std::uint32_t permissions;  // the low twelve mode bits
  std::uint64_t size;
};

// Existence follows symbolic links: a dangling link does not exist. A path
// that root is refused a way to counts as existing, so that the call acting
// on it reports the refusal.
bool exists(std::string_view path);
bool isDirectory(std::string_view path);
// Whether anything, a dangling link included, is at the path.
bool existsNoFollow(std::string_view path);

// The item itself, not what a link at the path points to.
Result<FileAttributes> attributes(std::string_view path);

// Removes a file, a link (never its target) or a whole folder tree.
Status removeItem(std::string_view path);
// Copies a file or tree; fails when the destination exists.
Status copyItem(std::string_view from, std::string_view to);
// Moves within or across volumes; fails when the destination exists.
Status moveItem(std::string_view from, std::string_view to);
// Creates the folder and its missing parents with the given mode.
Status createDirectories(std::string_view path, std::uint32_t mode = 0755);

Status setPermissions(std::string_view path, std::uint32_t mode);
// `userName` and `groupName` are looked up in the machine's user database.
Status setOwner(std::string_view path, std::string_view userName,
                std::string_view groupName);
Status setOwnerIds(std::string_view path, std::uint32_t ownerId,
                   std::uint32_t groupId);

// Entry names of a folder, hidden ones included, sorted by name.
Result<std::vector<std::string>> listDirectory(std::string_view path);

struct WalkEntry {
  std::string relativePath;  // to the walked folder, "/"-separated
  FileType type;
};
// Every entry below `path` at any depth, parents before their children.
// Links are reported, never entered.
Result<std::vector<WalkEntry>> walk(std::string_view path);

Result<std::vector<std::uint8_t>> readBytes(std::string_view path);
// Reads a regular file as UTF-8; invalid UTF-8 is an InvalidFormat error.
Result<std::string> readText(std::string_view path);
// As readText, but fails on anything other than a regular file at the path
// itself; a symbolic link there is never followed.
Result<std::string> readRegularFileText(std::string_view path);

// Writes a fresh file next to `path` and renames it over `path`, which may
// be replaced whatever it is (a link at the path is replaced, not followed).
Status writeAtomically(std::string_view path, std::string_view bytes,
                       std::uint32_t mode = 0644);
// Creates the file exclusively; fails when anything is at the path.
Status writeNewFile(std::string_view path, std::string_view bytes,
                    std::uint32_t mode = 0644);

// A buffered output stream over one open file or standard output.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual Status write(std::string_view text) = 0;
  virtual Status close() = 0;
  virtual bool isStandardOutput() const = 0;
};

OutputStream& standardOutput();

struct UniqueFile {
  std::string path;  // the template with its run of "X" filled in
  std::unique_ptr<OutputStream> stream;
};
// mkstemps: the last run of "X" before a suffix of `suffixLength` bytes is
// replaced by random characters; the file is created exclusively, mode 0600.
Result<UniqueFile> createUniqueFile(std::string_view pathTemplate,
                                    int suffixLength);

// The per-user temporary folder, created on demand, ending in "/".
std::string temporaryDirectory();
// "/Library/Application Support"; created when `create` is set.
Result<std::string> localApplicationSupportDirectory(bool create);

}  // namespace platform::files
