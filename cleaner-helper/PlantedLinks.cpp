/*
 * Walks down a path from the root, one folder at a time, and refuses the removal at the first
 * foreign link.
 */
#include "cleaner-helper/PlantedLinks.h"

#include "platform/files.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "platform/users.h"

std::optional<std::string> PlantedLinkAbove(std::string_view path) {
  if (!platform::path::isAbsolute(path)) return std::nullopt;
  const std::uint32_t self = platform::currentUserId();
  const auto pieces = platform::path::splitAtSlashes(path);
  std::string folder;
  // For "/a/b/c" this looks at "/a" and "/a/b"; writing i + 1 keeps an empty list from wrapping
  // around.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    // Leading or doubled slashes give empty pieces.
    if (pieces[i].empty()) continue;
    folder += "/" + pieces[i];
    // Each check resolves the folders before it, which passed already.
    const auto item = platform::files::attributes(folder);
    if (!item) return std::nullopt;  // nothing further down to reach
    if (item->type == platform::files::FileType::SymbolicLink && item->ownerId != 0 &&
        item->ownerId != self)
      return folder;
  }
  return std::nullopt;
}

platform::Status RemoveItemUnlessPlanted(std::string_view path) {
  if (const auto link = PlantedLinkAbove(path)) {
    // Names the link, so the log shows which folder stopped the removal.
    return platform::Error(
        platform::ErrorCode::PermissionDenied, "remove", std::string(path),
        platform::format("The way to it passes through “%@”, a symbolic link made by another user",
                         *link));
  }
  return platform::files::removeItem(path);
}
