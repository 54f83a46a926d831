// What the journaling services share: the run's journal and quarantine over
// the real file system, and the steps every kind of change is made of. An
// entry goes to the journal before its change; what a change would lose is
// copied into the quarantine before that.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/journal_storage.h"
#include "platform/journaling/journal_entry.h"
#include "platform/journaling/journal_writer.h"
#include "platform/journaling/quarantine.h"
#include "platform/users.h"

namespace platform::journaling {

// What the run's items are to its journal, by path.
struct ItemRoles {
  // The run's own logs: taken, made and moved like everything else, and
  // left as the run left them by a restore.
  std::function<bool(std::string_view)> isLog = [](std::string_view) { return false; };
  // What the run installed for itself and removes for good (its helper's
  // installation), which a restore must not bring back.
  std::function<bool(std::string_view)> isRunsOwn = [](std::string_view) { return false; };
};

class ChangeJournal {
 public:
  ChangeJournal(FileSystem& files, UserDatabase& users, JournalStorage& storage,
                JournalWriter& writer, Quarantine& quarantine, ItemRoles roles)
      : files_(files),
        users_(users),
        storage_(storage),
        writer_(writer),
        quarantine_(quarantine),
        roles_(std::move(roles)) {}

  FileSystem& realFiles() { return files_; }
  UserDatabase& users() { return users_; }
  bool isLog(std::string_view path) const { return roles_.isLog(path); }
  // Refused for a path in a quarantine: nothing a run does reaches it.
  Status checkOutsideQuarantine(std::string_view path, std::string_view operation) const;

  Result<ItemState> stateOf(std::string_view path);
  // Appends the entry, as a log's when the path is one.
  Result<std::uint64_t> append(JournalEntry entry);
  // Records which item the change of entry `sequence` left at `path`. A
  // change made already stands when this fails: a restore then tells the
  // run's item by its owner.
  Status settle(std::uint64_t sequence, std::string_view path);

  // Takes the item at `path` into the quarantine (the run's own, for good).
  Status takeAway(std::string_view path);
  // Keeps a copy of the item at `path` and journals `entry` (whose kept
  // and before it fills in); answers the entry's number.
  Result<std::uint64_t> keepCopy(std::string_view path, JournalEntry entry);

 private:
  Status moveAcrossVolumes(std::string_view path, const std::string& kept);

  FileSystem& files_;
  UserDatabase& users_;
  JournalStorage& storage_;
  JournalWriter& writer_;
  Quarantine& quarantine_;
  ItemRoles roles_;
};

}  // namespace platform::journaling
