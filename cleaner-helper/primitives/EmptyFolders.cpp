/*
 * Removes a folder, and on request its direct children before it, when a listing shows them empty.
 * RemoveEmptyFolders gathers what went and what failed through removeIfEmpty, then looks whether
 * the folder itself is left.
 */
#include "cleaner-helper/primitives/EmptyFolders.h"

#include "platform/path.h"

namespace {

bool isFolder(platform::FileSystem& files, std::string_view path) {
  const auto item = files.attributes(path);
  return item && item->type == platform::files::FileType::Directory;
}

void removeIfEmpty(platform::FileSystem& files, const std::string& folder,
                   EmptyFolderRemoval& removal) {
  const auto entries = files.listDirectory(folder);
  // A folder that cannot be listed is left alone and appears in neither list.
  if (!entries || !entries->empty()) return;
  if (const platform::Status removed = files.removeItem(folder); removed)
    removal.removed.push_back(folder);
  else
    removal.failed.emplace_back(folder, removed.error());
}

}  // namespace

EmptyFolderRemoval RemoveEmptyFolders(platform::FileSystem& files, std::string_view folder,
                                      bool withEmptyChildren) {
  EmptyFolderRemoval removal;
  if (!isFolder(files, folder)) return removal;
  removal.looked = true;
  const std::string top(folder);
  if (withEmptyChildren) {
    const auto children = files.listDirectory(top);
    for (const std::string& child : children ? *children : std::vector<std::string>()) {
      const std::string path = platform::path::appendingComponent(top, child);
      if (isFolder(files, path)) removeIfEmpty(files, path, removal);
    }
  }
  // Comes after the children, since a folder that held only empty ones is empty itself by now.
  removeIfEmpty(files, top, removal);
  removal.stays = files.existsNoFollow(top);
  return removal;
}
