// Whole trees by directory descriptors: listing, removal, copy and walk.
// Every step is relative to an open folder and never follows a link, so a
// tree that a user changes meanwhile cannot lead the operation elsewhere.
// The operations keep their own stack of open folders, bounded in depth, so
// that no tree a user builds can exhaust the call stack or the descriptors.
// They stay on the volume of the item they are given, which may itself be
// the root of a volume: a folder on another volume found inside is never
// entered.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/result.h"

namespace platform::posix {

// The most folders a tree operation holds open at once, the named one
// included; a folder below that depth fails it with ErrorCode::TooDeep.
// Each open folder holds a descriptor, in a copy two, so 128 keeps a copy
// within a quarter of the usual limit of 1,024; product trees are a few
// dozen levels deep.
inline constexpr std::size_t kMaxTreeDepth = 128;

// An entry of a listed folder, with the type the listing reported
// (DT_UNKNOWN when the file system does not say), which saves a stat.
struct FolderEntry {
  std::string name;
  unsigned char type;
  bool operator<(const FolderEntry& other) const { return name < other.name; }
};

// The entries of an open folder, sorted by name; `folderFd` stays open.
Result<std::vector<FolderEntry>> folderEntries(int folderFd, std::string_view operation,
                                               std::string_view macPath);

// Removes `name` in `parentFd`, a folder's contents before the folder. Keeps
// going past a failure, so that as much as possible goes; answers the first.
// A folder too deep or on another volume is such a failure: it stays, with
// everything it holds (ErrorCode::TooDeep, ErrorCode::Unsupported).
Status removeTreeAt(int parentFd, const std::string& name, const std::string& macPath);

// One side of a copy: the item `name` in the folder `folderFd`.
struct CopyEnd {
  int folderFd;
  const std::string& name;
  const std::string& macPath;
};

// Whose the items of a copy are.
enum class CopyOwners {
  // The source's, with its modes: a copy root makes of a user's item stays
  // theirs.
  OfTheSource,
  // Root's, each mode closed to writes by group and others and without
  // set-id bits; a link is copied only when root owns it. What root installs
  // for every user of the machine.
  MachineWide,
};

// Copies a file, link or folder tree; never overwrites. Files are created
// exclusively, and modes and dates are set last. A folder too deep or on
// another volume fails the copy (ErrorCode::TooDeep, ErrorCode::Unsupported),
// and a failed copy is removed.
Status copyTreeAt(const CopyEnd& from, const CopyEnd& to,
                  CopyOwners owners = CopyOwners::OfTheSource);

// Appends every entry below the open folder, parents before their children;
// links and folders on another volume are reported, never entered. A folder
// too deep ends the walk with ErrorCode::TooDeep.
Status walkTree(int folderFd, std::string_view macPath, std::vector<files::WalkEntry>& out);

}  // namespace platform::posix
