// Many entries at once, for machines of the size a fleet's Mac reaches: the
// files service writes one file atomically at a time, which is right for
// what the products install but far too slow for a million cache entries.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/result.h"
#include "simulator/machine/machine_files.h"

namespace simulator {

// A folder that exists, to be given `entries` new entries below it: folders
// of at most kBulkFilesPerFolder empty files each, every entry `owner`'s.
struct BulkFolder {
  std::string macPath;
  Owner owner;
  std::size_t entries;
};

inline constexpr std::size_t kBulkFilesPerFolder = 100;

// Fills the folders on a few threads; every entry is created exclusively
// and without following links, below a descriptor of its folder.
platform::Status fillFolders(const MachineFiles& machine, const std::vector<BulkFolder>& folders);

}  // namespace simulator
