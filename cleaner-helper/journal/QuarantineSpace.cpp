#include "cleaner-helper/journal/QuarantineSpace.h"

#include <set>

#include "cleaner-helper/journal/RunJournal.h"
#include "platform/journaling/child_changes.h"
#include "platform/journaling/quarantine.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace journal {
namespace {

namespace path = platform::path;
using platform::journaling::VolumeOf;
using platform::recording::Presence;
using Action = PlannedItem::Action;

constexpr std::string_view kVolumesFolder = "/Volumes";

// The folder a volume keeps its quarantine in, which is there before any
// run: where its room is measured and its device told.
std::string quarantineHomeOn(std::string_view volume) {
  return path::appendingComponent(
      volume, path::deletingLastComponent(path::deletingLastComponent(kQuarantineFolder)));
}

class SpaceCount {
 public:
  SpaceCount(platform::FileSystem& files, platform::JournalStorage& storage, Count count)
      : files_(files), storage_(storage), count_(count) {}

  // An item the run takes: a rename where a quarantine is on its volume.
  void taken(const std::string& item) {
    const Keeper keeper = keeperOf(item);
    if (keeper.byRename && count_ == Count::WrittenOnly) return;
    const std::uint64_t size = bytesOf(item);
    space_.bytes += size;
    if (!keeper.byRename) written(keeper.volume, size);
  }

  // An item of which the run keeps a copy.
  void copied(const std::string& item) {
    const std::uint64_t size = bytesOf(item);
    space_.bytes += size;
    written(keeperOf(item).volume, size);
  }

  void logged(std::uint64_t size) { space_.bytes += size; }

  void written(const std::string& volume, std::uint64_t size) {
    space_.writtenByVolume[volume] += size;
  }

  QuarantineSpace finish() { return std::move(space_); }

 private:
  struct Keeper {
    std::string volume;
    bool byRename;
  };
  // As the run's quarantine picks it: the item's own volume when that keeps
  // one on the item's device, else the start-up volume.
  Keeper keeperOf(const std::string& item) {
    const std::string volume = VolumeOf(item);
    const std::string home = quarantineHomeOn(volume);
    if (files_.isDirectory(home) && sameVolume(item, home)) return {volume, true};
    return {"/", sameVolume(item, quarantineHomeOn("/"))};
  }

  bool sameVolume(const std::string& item, const std::string& home) {
    const auto itemStamp = storage_.stampOf(item);
    const auto homeStamp = storage_.stampOf(home);
    return itemStamp && homeStamp && itemStamp->volume == homeStamp->volume;
  }

  // A folder's files, every one; a link takes no room worth counting.
  std::uint64_t bytesOf(const std::string& item) {
    const auto top = files_.attributes(item);
    if (!top || top->type == platform::files::FileType::SymbolicLink) return 0;
    if (top->type != platform::files::FileType::Directory) return top->size;
    std::uint64_t bytes = 0;
    const auto entries = files_.walk(item);
    for (const auto& entry : entries ? *entries : std::vector<platform::files::WalkEntry>()) {
      if (entry.type != platform::files::FileType::Regular) continue;
      if (const auto file = files_.attributes(path::appendingComponent(item, entry.relativePath)))
        bytes += file->size;
    }
    return bytes;
  }

  platform::FileSystem& files_;
  platform::JournalStorage& storage_;
  const Count count_;
  QuarantineSpace space_;
};

std::vector<std::string> receiptVolumes(platform::FileSystem& files) {
  std::vector<std::string> volumes = {"/"};
  const auto names = files.listDirectory(kVolumesFolder);
  for (const std::string& name : names ? *names : std::vector<std::string>())
    volumes.push_back(path::appendingComponent(kVolumesFolder, name));
  return volumes;
}

}  // namespace

QuarantineSpace QuarantineSpaceOf(const RemovalPlan& plan, platform::FileSystem& files,
                                  platform::JournalStorage& storage, Count counted) {
  SpaceCount count(files, storage, counted);
  std::vector<PlannedItem> items;
  for (const PlannedSteps& steps : plan.copies)
    items.insert(items.end(), steps.items.begin(), steps.items.end());
  items.insert(items.end(), plan.endOfRun.items.begin(), plan.endOfRun.items.end());

  // What lies in a tree the run takes goes with it, whichever goes first.
  std::set<std::string> taken;
  for (const PlannedItem& item : items)
    if (item.action == Action::Remove && item.presence == Presence::Present)
      taken.insert(item.path);
  for (const std::string& item : taken) {
    bool inside = false;
    for (std::string folder = path::deletingLastComponent(item); folder.size() > 1 && !inside;
         folder = path::deletingLastComponent(folder))
      inside = taken.contains(folder);
    if (!inside) count.taken(item);
  }

  std::set<std::string> copied;
  const auto copy = [&](const std::string& item) {
    if (copied.insert(item).second) count.copied(item);
  };
  for (const PlannedItem& item : items) {
    count.written("/", kJournalBytesPerItem);
    count.logged(kLogBytesPerItem);
    // Receipts are found by their pattern, on whichever volume.
    if (item.action == Action::Forget && !item.path.starts_with('/')) {
      for (const std::string& volume : receiptVolumes(files)) {
        const auto receipts = platform::journaling::ReceiptFilesMatching(files, volume, item.path);
        for (const std::string& receipt : receipts ? *receipts : std::vector<std::string>())
          copy(receipt);
      }
    }
    // A file the run edits or writes over is kept first.
    if (item.action == Action::Change && item.presence == Presence::Present) {
      const auto file = files.attributes(item.path);
      if (file && file->type == platform::files::FileType::Regular) copy(item.path);
    }
  }
  return count.finish();
}

platform::Status CheckQuarantineRoom(const QuarantineSpace& space, platform::FileSystem& files,
                                     platform::JournalStorage& storage) {
  for (const auto& [volume, needed] : space.writtenByVolume) {
    const std::string home = quarantineHomeOn(volume);
    QUIL_ASSIGN_OR_RETURN(available, storage.availableBytes(files.isDirectory(home) ? home : "/"));
    if (available < needed) {
      return platform::Error(
          platform::ErrorCode::TooLarge, "check quarantine room", volume,
          platform::format("The quarantine on “%@” needs %@ bytes, and only %@ are free there.",
                           volume, needed, available));
    }
  }
  return platform::Status::success();
}

}  // namespace journal
