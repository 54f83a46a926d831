// The folders a removal leaves empty, taken away: a folder once it holds
// nothing, when asked after its direct children that hold nothing. A folder
// that holds anything stays, with all it holds; a link is something a
// folder holds, never a way into another.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/result.h"

struct EmptyFolderRemoval {
  // Nothing there, or no folder of its own: nothing was looked at.
  bool looked = false;
  std::vector<std::string> removed;
  std::vector<std::pair<std::string, platform::Error>> failed;
  // `folder` itself is still there.
  bool stays = false;
};

// The caller names `folder`, a fixed folder of the maker's: only empty
// folders go, so nothing that the protected paths keep can be lost, and the
// maker's folder, a child of an Application Support folder, can go too.
EmptyFolderRemoval RemoveEmptyFolders(platform::FileSystem& files, std::string_view folder,
                                      bool withEmptyChildren);
