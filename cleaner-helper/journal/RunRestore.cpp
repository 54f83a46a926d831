#include "cleaner-helper/journal/RunRestore.h"

#include <map>
#include <optional>

#include "cleaner-helper/journal/RunJournal.h"
#include "platform/journaling/journal_entry.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "platform/string_format.h"

namespace journal {
namespace {

namespace files = platform::files;
namespace plist = platform::plist;
using platform::files::ItemIdentity;
using platform::journaling::ItemState;
using platform::journaling::JournalEntry;
using Kind = JournalEntry::Kind;

constexpr std::string_view kOccupied = "something else is at the place now";
constexpr std::string_view kNotTheRuns = "what is at the place now is not what the run left there";
constexpr std::string_view kKeptMissing = "what the run kept of it is gone from the quarantine";

class Restore {
 public:
  Restore(const platform::Services& services, platform::JournalStorage& storage,
          const RunRecord& run)
      : files_(services.files),
        launchServices_(services.launchServices),
        storage_(storage),
        run_(run),
        ownerId_(services.processes.currentUserId()),
        undone_(QuarantineOfRun(services.files, storage, run.id, ownerId_)) {
    for (const JournalEntry& entry : run.entries)
      if (entry.kind == Kind::Settled) settled_[entry.settles] = &entry;
  }

  RestoreReport undoAll() {
    for (auto entry = run_.entries.rbegin(); entry != run_.entries.rend(); ++entry)
      if (!entry->log) undo(*entry);
    return std::move(report_);
  }

 private:
  void undo(const JournalEntry& entry) {
    switch (entry.kind) {
      case Kind::Moved:
        return undoMoved(entry);
      case Kind::Relocated:
        return undoRelocated(entry);
      case Kind::Made:
        return undoMade(entry);
      case Kind::Replaced:
        return undoReplaced(entry);
      case Kind::Preferences:
        return undoPreferences(entry);
      case Kind::Receipt:
        return undoReceipt(entry);
      case Kind::Owner:
      case Kind::Mode:
        return undoAttribute(entry);
      case Kind::Registration:
        return undoRegistration(entry);
      case Kind::Run:
      case Kind::Settled:
      case Kind::Discarded:
        return;
    }
  }

  bool isThere(const std::string& path) { return files_.existsNoFollow(path); }

  std::optional<ItemIdentity> identityAt(const std::string& path) {
    const auto stamp = storage_.stampOf(path);
    if (!stamp) return std::nullopt;
    return stamp->identity();
  }

  // What the change of `entry` left at its place, when it was made.
  const JournalEntry* settledFor(const JournalEntry& entry) const {
    const auto found = settled_.find(entry.sequence);
    return found == settled_.end() ? nullptr : found->second;
  }

  // Whether the item at `path` is the one the change of `entry` left there.
  // Without the journal's word on it (the run stopped right after the
  // change) an item only the restoring user, root, could have made is the
  // run's.
  bool isRunsItemAt(const JournalEntry& entry, const std::string& path) {
    if (const JournalEntry* settled = settledFor(entry))
      return settled->identity && identityAt(path) == settled->identity;
    const auto item = files_.attributes(path);
    return item && item->ownerId == ownerId_;
  }

  void leave(const std::string& path, const std::string& kept, std::string_view reason) {
    report_.left.push_back({path, kept, std::string(reason)});
  }

  // A journal names only what lies on the run's own shelves.
  bool isKept(const JournalEntry& entry) {
    if (IsKeptByRun(entry.kept, run_.id)) return true;
    leave(entry.path, {}, "the journal names a kept item outside the run’s quarantine");
    return false;
  }

  // From the quarantine to its place, which is free. A rename keeps the
  // item's owner, mode and times, and so does root's copy across volumes;
  // the item is looked at once it is back, and not changed, since it may
  // already be another in a folder that its user can write.
  void putBack(const JournalEntry& entry) {
    if (platform::Status moved = files_.moveItem(entry.kept, entry.path); !moved)
      return leave(entry.path, entry.kept, moved.error().localizedDescription());
    report_.restored.push_back(entry.path);
    const auto now = files_.attributes(entry.path);
    const ItemState* before = entry.before ? &*entry.before : nullptr;
    if (now && before &&
        (now->ownerId != before->ownerId || now->groupId != before->groupId ||
         (now->type != files::FileType::SymbolicLink && now->permissions != before->mode)))
      leave(entry.path, {}, "it came back with another owner or mode than it had");
  }

  // What the run left at a place goes into the quarantine, out of the way
  // of what was there before.
  bool takeBack(const std::string& path) {
    auto slot = undone_.slotFor(path, kUndoneShelf);
    platform::Status moved = slot ? files_.moveItem(path, slot->path) : platform::Status(slot.error());
    if (!moved) leave(path, {}, moved.error().localizedDescription());
    return moved.ok();
  }

  std::optional<std::string> bytesAt(const std::string& path) {
    const auto item = files_.attributes(path);
    // Root reads what a user could have put there only as a file of its own.
    if (!item || item->type != files::FileType::Regular || item->linkCount != 1)
      return std::nullopt;
    const auto bytes = files_.readBytes(path, plist::kMaximumFileSize);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }

  std::optional<plist::Dictionary> dictionaryAt(const std::string& path) {
    const auto bytes = bytesAt(path);
    if (!bytes) return std::nullopt;
    auto parsed = plist::parse(*bytes);
    if (!parsed || !parsed->value.isDictionary()) return std::nullopt;
    return std::move(*parsed->value.asDictionary());
  }

  void undoMoved(const JournalEntry& entry) {
    if (!isKept(entry)) return;
    if (!isThere(entry.kept)) {
      // Never taken (the run stopped first), or put back already.
      if (!isThere(entry.path)) leave(entry.path, {}, kKeptMissing);
      return;
    }
    if (isThere(entry.path)) {
      const bool partlyLeft =
          entry.acrossVolumes && entry.before && identityAt(entry.path) == entry.before->stamp.identity();
      return leave(entry.path, entry.kept,
                   partlyLeft ? "the run stopped while taking it to another volume; what is left "
                                "of it stays"
                              : kOccupied);
    }
    putBack(entry);
  }

  void undoRelocated(const JournalEntry& entry) {
    // A move on one volume keeps the item, so that it is told without the
    // journal's word on what stands at the place.
    const bool moved = settledFor(entry)
                           ? isRunsItemAt(entry, entry.path)
                           : entry.before && identityAt(entry.path) == entry.before->stamp.identity();
    if (!moved) {
      // Not moved (the run stopped first), or moved back already.
      if (isThere(entry.path) && !isThere(entry.source)) leave(entry.path, {}, kNotTheRuns);
      return;
    }
    if (isThere(entry.source)) return leave(entry.source, {}, kOccupied);
    if (platform::Status back = files_.moveItem(entry.path, entry.source); !back)
      return leave(entry.source, {}, back.error().localizedDescription());
    report_.restored.push_back(entry.source);
  }

  void undoMade(const JournalEntry& entry) {
    if (!isThere(entry.path)) return;
    if (!isRunsItemAt(entry, entry.path)) return leave(entry.path, {}, kNotTheRuns);
    // A folder the run made for what it put there; anything else in it is
    // somebody else's.
    if (entry.source.empty()) {
      const auto entries = files_.listDirectory(entry.path);
      if (entries && !entries->empty())
        return leave(entry.path, {}, "the folder the run made holds what the run did not put there");
    }
    if (takeBack(entry.path)) report_.restored.push_back(entry.path);
  }

  void undoReplaced(const JournalEntry& entry) {
    if (!isKept(entry)) return;
    if (!isThere(entry.kept)) return;  // put back already
    if (isThere(entry.path)) {
      // Still the item that was kept: the run stopped before changing it.
      if (!settledFor(entry) && entry.before &&
          identityAt(entry.path) == entry.before->stamp.identity())
        return;
      if (!isRunsItemAt(entry, entry.path)) return leave(entry.path, entry.kept, kOccupied);
      if (!takeBack(entry.path)) return;
    }
    putBack(entry);
  }

  void undoPreferences(const JournalEntry& entry) {
    if (entry.kept.empty()) {
      // There was no file: one that holds only what the run wrote goes.
      if (!isThere(entry.path)) return;
      auto now = dictionaryAt(entry.path);
      if (now) now->erase(entry.key);
      if (!now || !now->empty())
        return leave(entry.path, {}, "the preference file holds more than the run wrote");
      if (takeBack(entry.path)) report_.restored.push_back(entry.path);
      return;
    }
    if (!isKept(entry)) return;
    if (!isThere(entry.kept)) {
      if (!isThere(entry.path)) leave(entry.path, {}, kKeptMissing);
      return;
    }
    if (!isThere(entry.path)) return putBack(entry);
    const auto nowBytes = bytesAt(entry.path);
    if (nowBytes && nowBytes == bytesAt(entry.kept)) return;  // the edit did not happen
    auto now = dictionaryAt(entry.path);
    auto before = dictionaryAt(entry.kept);
    if (now && before) {
      now->erase(entry.key);
      before->erase(entry.key);
    }
    // Only the run's own edit is undone: a file changed otherwise since stays.
    if (!now || !before || *now != *before)
      return leave(entry.path, entry.kept, "the preference file was changed since the run");
    if (takeBack(entry.path)) putBack(entry);
  }

  void undoReceipt(const JournalEntry& entry) {
    if (!isKept(entry) || !isThere(entry.kept)) return;
    if (!isThere(entry.path)) return putBack(entry);
    // Not forgotten after all, or installed again since.
    if (bytesAt(entry.path) != bytesAt(entry.kept)) leave(entry.path, entry.kept, kOccupied);
  }

  void undoAttribute(const JournalEntry& entry) {
    if (!entry.before || !isThere(entry.path)) return;
    const ItemState& before = *entry.before;
    // Given to the very item the run changed, or to nothing.
    const platform::Status given =
        entry.kind == Kind::Owner
            ? storage_.setOwnerOfItem(entry.path, before.stamp.identity(), before.ownerId,
                                      before.groupId)
            : storage_.setModeOfItem(entry.path, before.stamp.identity(), before.mode);
    if (!given) {
      const bool another = given.error().code() == platform::ErrorCode::Refused;
      return leave(entry.path, {}, another ? kNotTheRuns : given.error().localizedDescription());
    }
    report_.restored.push_back(entry.path);
  }

  void undoRegistration(const JournalEntry& entry) {
    if (!files_.isDirectory(entry.path))
      return leave(entry.path, {}, "the bundle is not at its place, so it is not registered again");
    if (platform::Status registered = launchServices_.registerBundle(entry.path); !registered)
      return leave(entry.path, {}, registered.error().localizedDescription());
    report_.restored.push_back(entry.path);
  }

  platform::FileSystem& files_;
  platform::LaunchServices& launchServices_;
  platform::JournalStorage& storage_;
  const RunRecord& run_;
  const std::uint32_t ownerId_;
  platform::journaling::Quarantine undone_;
  std::map<std::uint64_t, const JournalEntry*> settled_;
  RestoreReport report_;
};

}  // namespace

platform::Result<RestoreReport> RestoreRun(const platform::Services& services,
                                           platform::JournalStorage& storage,
                                           std::string_view runId) {
  QUIL_ASSIGN_OR_RETURN(run, ReadRun(services.files, runId));
  return Restore(services, storage, run).undoAll();
}

}  // namespace journal
