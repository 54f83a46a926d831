// Where a journaled run keeps what it takes: a folder of the run on the
// item's own volume, so that taking an item is a rename, and on the
// start-up volume when the item's volume keeps none. Every folder from the
// quarantine's own down is the run's user's alone (mode 0700), so no other
// user can read what it keeps or reach it to run it; items keep their own
// modes, for the restore to give back as they were.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/journal_storage.h"
#include "platform/result.h"

namespace platform::journaling {

// "/Volumes/<name>" for a path on a mounted volume, else "/".
std::string VolumeOf(std::string_view path);

class Quarantine {
 public:
  // `folder` is where each volume keeps the quarantine, relative to the
  // volume ("Library/…"); `ownerId` is the run's user, who alone may
  // reach it.
  Quarantine(FileSystem& files, JournalStorage& storage, std::string folder, std::string runId,
             std::uint32_t ownerId)
      : files_(files),
        storage_(storage),
        folder_(std::move(folder)),
        runId_(std::move(runId)),
        ownerId_(ownerId) {}

  const std::string& runId() const { return runId_; }
  // "<volume>/<folder>": every run's quarantine on that volume.
  std::string folderOn(std::string_view volume) const;
  // "<volume>/<folder>/<run id>".
  std::string runFolderOn(std::string_view volume) const;
  // On the start-up volume.
  std::string journalPath() const;

  // The run's folder on the start-up volume, made when it is missing.
  Status open();

  struct Slot {
    std::string path;  // nothing is there yet
    bool acrossVolumes;
  };
  // A place for the item at `itemPath` on the run's `shelf` ("items" for
  // what the run takes, "undone" for what a restore takes back).
  Result<Slot> slotFor(std::string_view itemPath, std::string_view shelf);

  // Whether the path is, or lies in, a quarantine of any run: nothing a
  // run does may change what is kept there.
  bool holds(std::string_view path) const;

 private:
  struct Shelf {
    std::string folder;
    std::uint64_t device;
  };
  Result<Shelf> shelfOn(const std::string& volume, std::string_view shelf);
  Status checkAlone(const std::string& folder, std::uint32_t forbiddenModeBits);

  FileSystem& files_;
  JournalStorage& storage_;
  const std::string folder_;
  const std::string runId_;
  const std::uint32_t ownerId_;
  std::map<std::string, Shelf> shelves_;  // by "<volume>\n<shelf>"
  std::uint64_t nextName_ = 1;
};

}  // namespace platform::journaling
