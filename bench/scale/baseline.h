// What the system's own tools take for the work a run does: `rm -rf` of the
// very items the run removed, found by comparing the machine it left with
// an identical copy laid beside it, and `find` over the folders the helper
// walks, timed together on that copy.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quilbench {

struct RemovedItems {
  std::vector<std::string> topItems;  // host paths in the untouched copy
  std::size_t entries = 0;            // the items and everything below them
};

// Present in `before`, gone from `after`: only the topmost of each removed
// tree, as one `rm -rf` argument takes it whole.
RemovedItems removedBetween(const std::string& beforeRoot, const std::string& afterRoot);

// Host paths of the folders the helper walks whole, and of those whose
// names alone it reads.
struct HelperFolders {
  std::vector<std::string> walked;
  std::vector<std::string> listed;
};
HelperFolders foldersTheHelperReads(const std::string& root);

// Seconds of `find` over the folders, then `rm -rf` of `removed`, in one run.
double timeFindAndRemove(const HelperFolders& folders, const RemovedItems& removed);

}  // namespace quilbench
