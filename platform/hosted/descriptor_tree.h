// Whole trees by directory descriptors: listing, removal, copy and walk.
// Every step is relative to an open folder and never follows a link, so a
// tree that a user changes meanwhile cannot lead the operation elsewhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/result.h"

namespace platform::hosted {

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
// going past a failure so that as much as possible goes; answers the first.
Status removeTreeAt(int parentFd, const std::string& name, const std::string& macPath);

// One side of a copy: the item `name` in the folder `folderFd`.
struct CopyEnd {
  int folderFd;
  const std::string& name;
  const std::string& macPath;
};

// Copies a file, link or folder tree; never overwrites. Files are created
// exclusively, and modes and dates are set last. A failed copy is removed.
Status copyTreeAt(const CopyEnd& from, const CopyEnd& to);

// Appends every entry below the open folder, parents before their children;
// links are reported, never entered.
Status walkTree(int folderFd, std::string_view macPath, std::vector<files::WalkEntry>& out);

}  // namespace platform::hosted
