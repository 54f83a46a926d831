/*
 * Removes and copies items for the journaling services while recording what became of them.
 * takeAway() and keepCopy() both note the item's state, get a quarantine slot and write an entry;
 * takeAway() writes it before anything moves, whereas keepCopy() copies first, so that its entry
 * never names a copy that failed. settle() comes after a change and takes the number that append()
 * gave for it. The first error ends a method, so when takeAway() cannot write its entry the item
 * stays where it is.
 */
#include "platform/journaling/change_journal.h"

#include "platform/string_format.h"

namespace platform::journaling {
namespace {

using Kind = JournalEntry::Kind;
constexpr std::string_view kItemsShelf = "items";

}  // namespace

Status ChangeJournal::checkOutsideQuarantine(std::string_view path,
                                             std::string_view operation) const {
  if (!quarantine_.holds(path)) return Status::success();
  return Error(ErrorCode::Refused, std::string(operation), std::string(path),
               format("“%@” lies in a run’s quarantine, which no run changes.", path));
}

Result<ItemState> ChangeJournal::stateOf(std::string_view path) {
  QUIL_ASSIGN_OR_RETURN(attributes, files_.attributes(path));
  QUIL_ASSIGN_OR_RETURN(stamp, storage_.stampOf(path));
  return ItemState{attributes.type,        attributes.ownerId, attributes.groupId,
                   attributes.permissions, attributes.size,    stamp};
}

Result<std::uint64_t> ChangeJournal::append(JournalEntry entry) {
  // A flag the caller has set stays set. Either end is enough, so an entry whose source or path is
  // a log counts as a log's.
  entry.log = entry.log || (!entry.path.empty() && roles_.isLog(entry.path)) ||
              (!entry.source.empty() && roles_.isLog(entry.source));
  return writer_.append(std::move(entry));
}

Status ChangeJournal::settle(std::uint64_t sequence, std::string_view path) {
  QUIL_ASSIGN_OR_RETURN(stamp, storage_.stampOf(path));
  JournalEntry settled{Kind::Settled};
  settled.path = std::string(path);
  settled.settles = sequence;
  // The identity is volume, file number and birth time only; access times or flags may change
  // later while the item remains the same.
  settled.identity = stamp.identity();
  QUIL_RETURN_IF_ERROR(writer_.append(std::move(settled)));
  return Status::success();
}

Status ChangeJournal::takeAway(std::string_view path) {
  // The run's own item is removed outright: its entry holds no kept path and no earlier state, so
  // there is nothing to bring it back from.
  if (roles_.isRunsOwn(path)) {
    JournalEntry discarded{Kind::Discarded};
    discarded.path = std::string(path);
    QUIL_RETURN_IF_ERROR(append(std::move(discarded)));
    return files_.removeItem(path);
  }
  QUIL_ASSIGN_OR_RETURN(before, stateOf(path));
  QUIL_ASSIGN_OR_RETURN(slot, quarantine_.slotFor(path, kItemsShelf));
  JournalEntry moved{Kind::Moved};
  moved.path = std::string(path);
  moved.kept = slot.path;
  moved.before = before;
  moved.acrossVolumes = slot.acrossVolumes;
  QUIL_RETURN_IF_ERROR(append(std::move(moved)));
  if (!slot.acrossVolumes) return files_.moveItem(path, slot.path);
  return moveAcrossVolumes(path, slot.path);
}

// Kept whole under its name before the item goes, so that a run stopped
// midway has either the whole item in its quarantine or none of it.
Status ChangeJournal::moveAcrossVolumes(std::string_view path, const std::string& kept) {
  // A copy cut short leaves only the ".partial" name; `kept` appears once the copy is complete.
  const std::string partial = kept + ".partial";
  QUIL_RETURN_IF_ERROR(files_.copyItem(path, partial));
  QUIL_RETURN_IF_ERROR(files_.moveItem(partial, kept));
  return files_.removeItem(path);
}

Result<std::uint64_t> ChangeJournal::keepCopy(std::string_view path, JournalEntry entry) {
  QUIL_ASSIGN_OR_RETURN(before, stateOf(path));
  QUIL_ASSIGN_OR_RETURN(slot, quarantine_.slotFor(path, kItemsShelf));
  // A copy: the change that follows needs the item where it is.
  QUIL_RETURN_IF_ERROR(files_.copyItem(path, slot.path));
  // These three replace whatever the caller put there; the entry's other fields go through as
  // given.
  entry.path = std::string(path);
  entry.kept = slot.path;
  entry.before = before;
  return append(std::move(entry));
}

}  // namespace platform::journaling
