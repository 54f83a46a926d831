/*
 * Turns the cleaner tool's file lists into entries the installer can lay. readProductLayout
 * fetches a list's text from the resources folder on the host and hands it to parseProductLayout,
 * which works on text alone and gives up at the first line it cannot classify. Paths keep their
 * "<TrackName>" until a caller passes them to withTrackName.
 */
#include "simulator/machine/product_layout.h"

#include <algorithm>

#include "platform/string_format.h"
#include "protocol/FileList.h"
#include "simulator/machine/host_files.h"

namespace simulator {
namespace {

constexpr std::string_view kSkippedBeforeEntry = " \t\n\r\v\f";

}  // namespace

std::string resourcesFolder() { return QUIL_RESOURCES_DIR; }

platform::Result<std::vector<LayoutEntry>> readProductLayout(std::string_view listName) {
  auto text = host::readFile(resourcesFolder() + "/" + std::string(listName));
  if (!text) return text.error();
  return parseProductLayout(*text);
}

platform::Result<std::vector<LayoutEntry>> parseProductLayout(std::string_view all) {
  std::vector<LayoutEntry> entries;
  std::size_t position = 0;
  // Starts at the line feed where the last line ended, so blank lines and leading blanks are
  // skipped. Spaces inside an entry stay, since only a tab ends it.
  while ((position = all.find_first_not_of(kSkippedBeforeEntry, position)) !=
         std::string_view::npos) {
    const std::size_t lineEnd = std::min(all.find('\n', position), all.size());
    const std::string_view line = all.substr(position, lineEnd - position);
    position = lineEnd;
    const std::size_t tab = line.find('\t');
    const std::string_view entry = line.substr(0, tab);
    const std::string_view annotation =
        tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    // "folder kept if shared" gives "folder"; the rest is the note. A line without a tab has an
    // empty kind and is refused below.
    const std::string_view kind = annotation.substr(0, annotation.find_first_of(" \t"));
    if (kind != "folder" && kind != "file")
      return platform::Error(platform::ErrorCode::InvalidFormat, "product layout",
                             std::string(entry),
                             "The entry does not say whether it is a folder or a file.");
    entries.push_back(
        {std::string(entry), kind == "folder" ? LayoutKind::Folder : LayoutKind::File});
  }
  return entries;
}

std::string withTrackName(std::string_view path, std::string_view track) {
  return ReplacingTrackName(path, track);
}

}  // namespace simulator
