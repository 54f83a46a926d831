/*
 * Purges kept runs in two steps: each folder of a run is renamed to a ".purging-" name beside it,
 * then removed under that name. PurgeRun does this for one id across the folders its journal
 * names, and PurgeRunsOlderThan lists the start-up quarantine, finishes leftovers and passes each
 * run that is old enough to PurgeRun. The file system holds the only state between calls, so a
 * purge that stopped can be asked for again.
 */
#include "cleaner-helper/journal/RunPurge.h"

#include <chrono>

#include "cleaner-helper/journal/RunJournal.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace journal {
namespace {

namespace path = platform::path;

constexpr std::string_view kPurgingPrefix = ".purging-";
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// Out of the list at once, then removed: a purge stopped midway leaves no
// run that seems whole.
platform::Status purgeFolder(platform::FileSystem& files, const std::string& folder,
                             std::string_view runId) {
  // The new name has the same parent as the folder: for a run "R", "/q/R" becomes "/q/.purging-R".
  const std::string purging = path::appendingComponent(
      path::deletingLastComponent(folder), std::string(kPurgingPrefix) + std::string(runId));
  if (files.existsNoFollow(folder)) {
    // A leftover of an earlier purge of this id would occupy the name the folder is about to take.
    if (files.existsNoFollow(purging)) QUIL_RETURN_IF_ERROR(files.removeItem(purging));
    QUIL_RETURN_IF_ERROR(files.moveItem(folder, purging));
  }
  // Reached also when the folder was already renamed by a stopped purge; with neither name there,
  // nothing is left to do and that counts as success.
  if (!files.existsNoFollow(purging)) return platform::Status::success();
  return files.removeItem(purging);
}

}  // namespace

platform::Status PurgeRun(platform::FileSystem& files, std::string_view runId) {
  // The id becomes part of paths that are removed, so it is checked before any path is built from
  // it.
  if (!IsRunId(runId)) {
    return platform::Error(platform::ErrorCode::InvalidArgument, "purge run", std::string(runId),
                           platform::format("“%@” is not the id of a run.", runId));
  }
  const std::string startupFolder =
      path::appendingComponent(path::appendingComponent("/", kQuarantineFolder), runId);
  // A run stopped before its journal began has its start-up folder only.
  const auto run = ReadRun(files, runId);
  // The folder list is complete before the first folder goes, so the loop below does not need the
  // journal again.
  const std::vector<std::string> folders =
      run ? RunFoldersOf(*run) : std::vector<std::string>{startupFolder};
  const std::string purging = path::appendingComponent(
      path::deletingLastComponent(startupFolder), std::string(kPurgingPrefix) + std::string(runId));
  // The renamed folder counts as well, so a run whose purge stopped after the rename can still be
  // purged by its id.
  if (!files.existsNoFollow(startupFolder) && !files.existsNoFollow(purging)) {
    return platform::Error(platform::ErrorCode::NotFound, "purge run", std::string(runId),
                           platform::format("No run “%@” is kept.", runId));
  }
  for (const std::string& folder : folders) QUIL_RETURN_IF_ERROR(purgeFolder(files, folder, runId));
  return platform::Status::success();
}

platform::Result<std::vector<std::string>> PurgeRunsOlderThan(platform::FileSystem& files,
                                                              const platform::Clock& clock,
                                                              int days) {
  if (days < 0) {
    return platform::Error(platform::ErrorCode::InvalidArgument, "purge runs", {},
                           "A number of days is never below zero.");
  }
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               clock.now().time_since_epoch())
                               .count();
  // With 30 days the cutoff is now minus 2,592,000 seconds. A run started exactly then is kept, as
  // only an earlier start is older.
  const std::int64_t cutoff = now - static_cast<std::int64_t>(days) * kSecondsPerDay;
  const std::string quarantine = path::appendingComponent("/", kQuarantineFolder);
  auto names = files.listDirectory(quarantine);
  if (!names) {
    // No quarantine folder means no run was ever kept there: an empty answer, not an error.
    if (names.error().code() == platform::ErrorCode::NotFound) return std::vector<std::string>();
    return names.error();
  }
  std::vector<std::string> purged;
  for (const std::string& name : *names) {
    // What a purge stopped midway left.
    if (name.starts_with(kPurgingPrefix)) {
      QUIL_RETURN_IF_ERROR(files.removeItem(path::appendingComponent(quarantine, name)));
      continue;
    }
    if (!IsRunId(name)) continue;
    const auto run = ReadRun(files, name);
    // Without a readable journal the age is unknown, so the run stays; PurgeRun can still take it
    // by its id.
    if (!run || run->started >= cutoff) continue;
    // The first failure ends the whole call with its error, and the ids purged so far are not
    // reported.
    QUIL_RETURN_IF_ERROR(PurgeRun(files, name));
    purged.push_back(name);
  }
  return purged;
}

}  // namespace journal
