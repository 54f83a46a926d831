#include "cleaner-helper/remover/TrustedFiles.h"

#include "platform/string_format.h"

namespace {

namespace files = platform::files;

platform::Error notThere(std::string_view operation, std::string_view path) {
  return platform::Error(platform::ErrorCode::NotFound, std::string(operation), std::string(path),
                         platform::format("“%@” is not in the folder root judged.", path));
}

}  // namespace

std::optional<TrustedFiles::Held> TrustedFiles::held(std::string_view path) const {
  Held found{nullptr, {}, std::nullopt};
  found.judgment = trust_.holding(path, found.relativePath);
  if (!found.judgment) return std::nullopt;
  const files::OpenedFolder* folder = found.judgment->folder.get();
  if (!folder) return found;
  if (found.relativePath.empty()) {
    found.item = folder->way().back();
    return found;
  }
  for (const files::OpenedItem& item : folder->items())
    if (item.relativePath == found.relativePath) found.item = item.attributes;
  return found;
}

// Links below a judged folder are never followed: what is looked at is the
// item itself.
bool TrustedFiles::exists(std::string_view path) {
  const auto inside = held(path);
  if (!inside) return files_.exists(path);
  return inside->item && inside->item->type != files::FileType::SymbolicLink;
}

bool TrustedFiles::isDirectory(std::string_view path) {
  const auto inside = held(path);
  if (!inside) return files_.isDirectory(path);
  return inside->item && inside->item->type == files::FileType::Directory;
}

bool TrustedFiles::existsNoFollow(std::string_view path) {
  const auto inside = held(path);
  if (!inside) return files_.existsNoFollow(path);
  return inside->item.has_value();
}

platform::Result<files::FileAttributes> TrustedFiles::attributes(std::string_view path) {
  const auto inside = held(path);
  if (!inside) return files_.attributes(path);
  if (!inside->item) return notThere("get attributes", path);
  return *inside->item;
}

platform::Result<std::vector<std::uint8_t>> TrustedFiles::readBytes(std::string_view path,
                                                                    std::uint64_t maximumSize) {
  const auto inside = held(path);
  if (!inside) return files_.readBytes(path, maximumSize);
  if (!inside->item || !inside->judgment->folder) return notThere("read", path);
  return inside->judgment->folder->readBytes(inside->relativePath, maximumSize);
}

platform::Result<std::string> TrustedFiles::readText(std::string_view path,
                                                     std::uint64_t maximumSize) {
  if (!held(path)) return files_.readText(path, maximumSize);
  return textOf(readBytes(path, maximumSize), path);
}

platform::Result<std::string> TrustedFiles::readRegularFileText(std::string_view path,
                                                                std::uint64_t maximumSize) {
  const auto inside = held(path);
  if (!inside) return files_.readRegularFileText(path, maximumSize);
  if (inside->item && inside->item->linkCount != 1) {
    return platform::Error(platform::ErrorCode::Refused, "read", std::string(path),
                           platform::format("“%@” is not a file of its own.", path));
  }
  return textOf(readBytes(path, maximumSize), path);
}

platform::Status TrustedFiles::copyItem(std::string_view from, std::string_view to) {
  std::string relativePath;
  const FolderJudgment& source = trust_.sourceOf(from, relativePath);
  if (source.distrust) {
    return platform::Error(platform::ErrorCode::Refused, "copy", std::string(from),
                           platform::format("“%@” is not installed: %@.", from, *source.distrust));
  }
  return source.folder->installCopy(relativePath, to);
}
