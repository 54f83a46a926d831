/*
 * Makes and checks run ids, builds the paths of a run's folders and reads its journal back into a
 * RunRecord. The id is also the folder name on each volume, so ReadRun checks its form before it
 * builds a path. RunFoldersOf and IsKeptByRun work from path text and do not touch the disk.
 */
#include "cleaner-helper/journal/RunJournal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "platform/path.h"
#include "platform/string_format.h"

namespace journal {
namespace {

namespace path = platform::path;
using platform::journaling::JournalEntry;
using platform::journaling::VolumeOf;

std::string runFolderOn(std::string_view volume, std::string_view runId) {
  return path::appendingComponent(path::appendingComponent(volume, kQuarantineFolder), runId);
}

// True for empty text too, so a caller that needs at least one digit must check for that itself.
bool isDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string NewRunId(const platform::Clock& clock) {
  using namespace std::chrono;
  // The clock is read once, so that date and time come from the same instant even around midnight.
  const auto now = clock.now();
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(floor<seconds>(now - day));
  std::random_device random;
  char id[32];
  // Fixed widths give 8 + 1 + 6 + 1 + 6 = 22 characters, the length IsRunId asks for. A start at
  // 7:08:09 gives "070809" in the middle. The mask keeps 24 random bits, which fit six hex digits.
  std::snprintf(id, sizeof id, "%04d%02u%02u-%02ld%02ld%02ld-%06x", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()), random() & 0xFFFFFFu);
  return id;
}

// The length is tested first, which makes the fixed positions valid to read. Hex letters must be
// lower case, as NewRunId writes them. The form is checked, not the calendar:
// "99999999-999999-ffffff" passes.
bool IsRunId(std::string_view text) {
  if (text.size() != 22 || text[8] != '-' || text[15] != '-') return false;
  const std::string_view random = text.substr(16);
  return isDigits(text.substr(0, 8)) && isDigits(text.substr(9, 6)) &&
         std::all_of(random.begin(), random.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

platform::journaling::Quarantine QuarantineOfRun(platform::FileSystem& files,
                                                 platform::JournalStorage& storage,
                                                 std::string runId, std::uint32_t ownerId) {
  return {files, storage, std::string(kQuarantineFolder), std::move(runId), ownerId};
}

platform::Result<RunRecord> ReadRun(platform::FileSystem& files, std::string_view runId) {
  if (!IsRunId(runId)) {
    return platform::Error(platform::ErrorCode::InvalidArgument, "read run", std::string(runId),
                           platform::format("“%@” is not the id of a run.", runId));
  }
  const std::string journalPath = path::appendingComponent(runFolderOn("/", runId), "journal");
  QUIL_ASSIGN_OR_RETURN(bytes, files.readBytes(journalPath, kMaximumJournalSize));
  QUIL_ASSIGN_OR_RETURN(
      text, platform::journaling::EntriesOf(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                journalPath));
  // The first entry must be a run header with this same id, so a journal lying in another run's
  // folder is refused.
  if (text.entries.empty() || text.entries.front().kind != JournalEntry::Kind::Run ||
      text.entries.front().runId != runId) {
    return platform::Error(platform::ErrorCode::InvalidFormat, "read run", journalPath,
                           platform::format("The journal “%@” is not the run’s.", journalPath));
  }
  const JournalEntry& header = text.entries.front();
  // The braces evaluate from left to right, so the header's fields are copied out before the
  // entries it refers into are moved.
  return RunRecord{std::string(runId), header.started, header.copies, std::move(text.entries)};
}

// Each volume is named once, however many items it keeps. Items kept on "/Volumes/A", "/" and
// "/Volumes/A" again give two folders: the one on A, then the one on "/", which is added even when
// nothing was kept there.
std::vector<std::string> RunFoldersOf(const RunRecord& run) {
  std::vector<std::string> folders;
  for (const JournalEntry& entry : run.entries) {
    if (entry.kept.empty()) continue;
    const std::string volume = VolumeOf(entry.kept);
    const std::string folder = runFolderOn(volume, run.id);
    if (volume != "/" && std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  folders.push_back(runFolderOn("/", run.id));
  return folders;
}

// After the shelf's folder, only digits may follow: "items/12" passes, while "items/",
// "items/12/x" and "items/../x" do not.
bool IsKeptByRun(std::string_view kept, std::string_view runId) {
  const std::string volume = VolumeOf(kept);
  for (const std::string_view shelf : {kItemsShelf, kUndoneShelf}) {
    const std::string folder = path::appendingComponent(runFolderOn(volume, runId), shelf) + "/";
    // The start is capped at the length of kept, because substr throws when it lies past the end.
    const std::string_view name = kept.substr(std::min(kept.size(), folder.size()));
    if (kept.starts_with(folder) && !name.empty() && isDigits(name)) return true;
  }
  return false;
}

}  // namespace journal
