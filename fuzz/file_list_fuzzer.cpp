// The file lists of the tool's bundle, and the track names put into their
// entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "protocol/FileList.h"

namespace {

constexpr std::string_view kSkippedBeforeEntry = " \t\n\r\v\f";
// The products' tracks: none shares a character with the placeholder.
constexpr std::string_view kTracks[] = {"KX", "11", "DC"};

std::size_t occurrences(std::string_view text, std::string_view target) {
  std::size_t count = 0;
  for (std::size_t at = text.find(target); at != std::string_view::npos;
       at = text.find(target, at + target.size()))
    ++count;
  return count;
}

void checkTrackNames(std::string_view entry) {
  const std::size_t placeholders = occurrences(entry, kTrackNamePlaceholder);
  QUIL_FUZZ_CHECK(ReplacingTrackName(entry, kTrackNamePlaceholder) == entry);
  for (const std::string_view track : kTracks) {
    const std::string replaced = ReplacingTrackName(entry, track);
    QUIL_FUZZ_CHECK(replaced.size() == entry.size() + placeholders * track.size() -
                                           placeholders * kTrackNamePlaceholder.size());
    QUIL_FUZZ_CHECK(replaced.find(kTrackNamePlaceholder) == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> entries = FileListEntries(text);
  QUIL_FUZZ_CHECK(entries.size() <= occurrences(text, "\n") + 1);

  std::string lines;
  for (const std::string& entry : entries) {
    QUIL_FUZZ_CHECK(!entry.empty());
    QUIL_FUZZ_CHECK(kSkippedBeforeEntry.find(entry.front()) == std::string_view::npos);
    QUIL_FUZZ_CHECK(entry.find_first_of("\t\n") == std::string::npos);
    QUIL_FUZZ_CHECK(text.find(entry) != std::string_view::npos);
    checkTrackNames(entry);
    lines += entry + "\n";
  }
  // One entry a line reads back as the same entries, with or without the
  // notes after a tab.
  QUIL_FUZZ_CHECK(FileListEntries(lines) == entries);
  std::string annotated;
  for (const std::string& entry : entries) annotated += "  " + entry + "\tfolder\n";
  QUIL_FUZZ_CHECK(FileListEntries(annotated) == entries);
  return 0;
}
