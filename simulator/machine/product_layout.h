// What a product copy leaves outside its application bundle, read from the
// file lists the cleaner tool ships (resources/FileList_*.txt): the lists are
// the one description of the layout, so what the builder installs and what
// the remover removes cannot drift apart. Each line is an entry, a tab and
// the entry's kind ("folder" or "file"), then optionally a blank and a note;
// the remover reads only the entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "products/ProductRegistry.h"

namespace simulator {

enum class LayoutKind { Folder, File };

struct LayoutEntry {
  // Absolute, or relative to the folder that holds the application; may hold
  // "<TrackName>".
  std::string path;
  LayoutKind kind;
};

// The products' file lists, as the registry names them.
inline constexpr std::string_view kEditorLayout = products::kQuillar.fileLists[0];
inline constexpr std::string_view kVersion11EditorLayout = products::kQuillar.fileLists[1];
inline constexpr std::string_view kViewerLayout = products::kPerusa.fileLists[0];

// The host folder the cleaner tool's resources come from.
std::string resourcesFolder();

// The entries of a list's text; a line without a known kind is an error, so
// that every entry the remover knows gets installed.
platform::Result<std::vector<LayoutEntry>> parseProductLayout(std::string_view text);
// The entries of `listName` in the resources folder.
platform::Result<std::vector<LayoutEntry>> readProductLayout(std::string_view listName);

// Every "<TrackName>" in `path` replaced by `track`.
std::string withTrackName(std::string_view path, std::string_view track);

}  // namespace simulator
