/*
 * Reads the entries out of a file list's text, finds a list inside the tool's bundle and fills in
 * the track.
 */
#include "protocol/FileList.h"

#include <algorithm>

#include "platform/path.h"
#include "platform/string_format.h"

namespace {

constexpr std::string_view kSkippedBeforeEntry = " \t\n\r\v\f";
constexpr std::string_view kToolResources = "Contents/Resources";

}  // namespace

std::string FileListInToolBundle(std::string_view cleanerAppPath, std::string_view listName) {
  return platform::path::appendingComponent(
      platform::path::appendingComponent(cleanerAppPath, kToolResources), listName);
}

std::vector<std::string> FileListEntries(std::string_view text) {
  std::vector<std::string> entries;
  std::size_t position = 0;
  while (true) {
    position = text.find_first_not_of(kSkippedBeforeEntry, position);
    if (position == std::string_view::npos) return entries;
    // The last line may lack a line break; the minimum then turns "not found" into the text's end.
    const std::size_t lineEnd = std::min(text.find('\n', position), text.size());
    const std::string_view line = text.substr(position, lineEnd - position);
    // Without a tab the whole line is the entry: "  /a b\tnote" gives "/a b".
    entries.emplace_back(line.substr(0, line.find('\t')));
    // Stops on the line break itself, which the next round skips.
    position = lineEnd;
  }
}

std::string ReplacingTrackName(std::string_view entry, std::string_view track) {
  return platform::replacingOccurrences(entry, kTrackNamePlaceholder, track);
}
