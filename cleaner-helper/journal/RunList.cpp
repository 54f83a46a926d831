/*
 * Lists the kept runs from the quarantine folder on the start-up volume, reading each journal to
 * learn which volumes to add up. Sizes are counted afresh on each call by walking the run's
 * folders.
 */
#include "cleaner-helper/journal/RunList.h"

#include <algorithm>

#include "cleaner-helper/journal/RunJournal.h"
#include "platform/path.h"

namespace journal {
namespace {

namespace path = platform::path;

// A folder that cannot be walked counts as 0 bytes, so one missing volume does not fail the whole
// list.
std::uint64_t bytesBelow(platform::FileSystem& files, const std::string& folder) {
  const auto entries = files.walk(folder);
  if (!entries) return 0;
  std::uint64_t bytes = 0;
  for (const auto& entry : *entries) {
    if (entry.type != platform::files::FileType::Regular) continue;
    if (const auto file = files.attributes(path::appendingComponent(folder, entry.relativePath)))
      bytes += file->size;
  }
  return bytes;
}

std::uint64_t bytesOf(platform::FileSystem& files, const RunRecord& run) {
  std::uint64_t bytes = 0;
  for (const std::string& folder : RunFoldersOf(run)) bytes += bytesBelow(files, folder);
  return bytes;
}

}  // namespace

platform::Result<std::vector<RunSummary>> ListRuns(platform::FileSystem& files) {
  const std::string quarantine = path::appendingComponent("/", kQuarantineFolder);
  auto names = files.listDirectory(quarantine);
  if (!names) {
    // Without a quarantine folder there are no runs, which is an empty list and not an error.
    if (names.error().code() == platform::ErrorCode::NotFound) return std::vector<RunSummary>();
    return names.error();
  }
  std::vector<RunSummary> runs;
  for (const std::string& name : *names) {
    if (!IsRunId(name)) continue;
    const auto run = ReadRun(files, name);
    if (!run) continue;
    runs.push_back({run->id, run->started, run->copies, bytesOf(files, *run)});
  }
  // Runs started in the same second keep the order of the folder listing.
  std::stable_sort(runs.begin(), runs.end(), [](const RunSummary& a, const RunSummary& b) {
    return a.started < b.started;
  });
  return runs;
}

// Here a journal that cannot be read is an error, where ListRuns skips the run.
platform::Result<std::uint64_t> RunBytes(platform::FileSystem& files, std::string_view runId) {
  QUIL_ASSIGN_OR_RETURN(run, ReadRun(files, runId));
  return bytesOf(files, run);
}

}  // namespace journal
