// The room a journaled run's quarantine takes, from the plan of the run:
// what it takes by a rename costs its volume nothing new, while the copies
// it keeps before a change (receipts, preference files, files written over)
// and what it takes from a volume that keeps no quarantine must be written.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cleaner-helper/plan/RemovalPlan.h"
#include "platform/journal_storage.h"
#include "platform/services.h"

namespace journal {

// What the journal takes for each planned item, with room to spare.
inline constexpr std::uint64_t kJournalBytesPerItem = 512;
// What the run's logs, which its quarantine keeps too, take for each.
inline constexpr std::uint64_t kLogBytesPerItem = 256;

struct QuarantineSpace {
  // What the quarantine holds once the run is done: the plan's line.
  std::uint64_t bytes = 0;
  // What must be written on each volume ("/" or "/Volumes/<name>"), the
  // journal included.
  std::map<std::string, std::uint64_t> writtenByVolume;
};

// What a run's check of its room needs is only what must be written:
// `Count::WrittenOnly` leaves `bytes` short of what a rename takes, which
// costs a walk of every tree taken.
enum class Count { Everything, WrittenOnly };
QuarantineSpace QuarantineSpaceOf(const RemovalPlan& plan, platform::FileSystem& files,
                                  platform::JournalStorage& storage,
                                  Count count = Count::Everything);

// Refused, saying so, when a volume lacks room for what must be written on it.
platform::Status CheckQuarantineRoom(const QuarantineSpace& space, platform::FileSystem& files,
                                     platform::JournalStorage& storage);

}  // namespace journal
