// The workspace (NSWorkspace): file operations as the Finder performs them.
#pragma once

#include <string_view>

#include "platform/result.h"

namespace platform {

class Workspace {
 public:
  virtual ~Workspace() = default;
  // Removes the folder's custom icon (setIcon:nil forFile:); true unless the
  // icon is there and cannot be removed.
  virtual bool clearFolderIcon(std::string_view folder) = 0;
  // Destroys the item at `path`, a whole folder included (the destroy
  // operation, no destination); a link goes as a link.
  virtual Status destroyFile(std::string_view path) = 0;
};

}  // namespace platform
