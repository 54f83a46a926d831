// A journaled run as its quarantine keeps it: where, under which id, and
// its journal read back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/journal_storage.h"
#include "platform/journaling/journal_entry.h"
#include "platform/journaling/quarantine.h"
#include "platform/result.h"

namespace journal {

// Where each volume keeps the runs' quarantine; the journal of a run lies
// in its folder on the start-up volume.
inline constexpr std::string_view kQuarantineFolder =
    "Library/Application Support/QuilCleaner/Quarantine";
inline constexpr std::string_view kItemsShelf = "items";
inline constexpr std::string_view kUndoneShelf = "undone";
// A journal of a thousand people's removal takes a few megabytes.
inline constexpr std::uint64_t kMaximumJournalSize = 256 * 1024 * 1024;

// "YYYYMMDD-HHMMSS-xxxxxx": when the run started (UTC), and six random hex
// digits.
std::string NewRunId(const platform::Clock& clock);
// Whether `text` has that form, which no path can take on.
bool IsRunId(std::string_view text);

platform::journaling::Quarantine QuarantineOfRun(platform::FileSystem& files,
                                                 platform::JournalStorage& storage,
                                                 std::string runId, std::uint32_t ownerId);

struct RunRecord {
  std::string id;
  std::int64_t started = 0;
  std::vector<std::string> copies;
  std::vector<platform::journaling::JournalEntry> entries;  // the run's own first
};

// The journal of the run `runId`; NotFound when no such run is kept.
platform::Result<RunRecord> ReadRun(platform::FileSystem& files, std::string_view runId);

// The run's folders on every volume it kept something on, the start-up
// volume's (which holds the journal) last.
std::vector<std::string> RunFoldersOf(const RunRecord& run);

// Whether `kept` names a place on one of the run's shelves.
bool IsKeptByRun(std::string_view kept, std::string_view runId);

}  // namespace journal
