// The file lists in the cleaner tool's bundle: UTF-8 text, one entry a line.
// Blanks, tabs and line breaks before an entry are skipped, so empty lines
// and indentation do nothing; an entry ends at the line's first tab, and
// whatever follows the tab is left for people (and the machine builder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What entries and other templates hold where the track of the copy goes.
inline constexpr std::string_view kTrackNamePlaceholder = "<TrackName>";

// A list names a few dozen items; a larger file is not read.
inline constexpr std::uint64_t kMaximumFileListSize = 1024 * 1024;

std::vector<std::string> FileListEntries(std::string_view text);

// Where the tool's bundle at `cleanerAppPath` carries the list `listName`
// (products::Product::fileLists).
std::string FileListInToolBundle(std::string_view cleanerAppPath, std::string_view listName);

// Every "<TrackName>" in `entry` replaced by `track`.
std::string ReplacingTrackName(std::string_view entry, std::string_view track);
