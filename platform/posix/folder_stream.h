// An owned directory stream, closed with the folder descriptor it holds.
#pragma once

#include <dirent.h>

#include <memory>

namespace platform::posix {

struct FolderStreamCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};
using FolderStream = std::unique_ptr<DIR, FolderStreamCloser>;

}  // namespace platform::posix
