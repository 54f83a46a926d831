// A folder's custom icon is its "Icon\r" file, as the Finder keeps it.
#include "platform/files.h"
#include "platform/path.h"
#include "platform/workspace.h"

namespace platform {

bool clearFolderIcon(std::string_view folder) {
  const std::string icon = path::appendingComponent(folder, "Icon\r");
  if (!files::existsNoFollow(icon)) return true;
  return files::removeItem(icon).ok();
}

Status destroyFile(std::string_view path) { return files::removeItem(path); }

}  // namespace platform
