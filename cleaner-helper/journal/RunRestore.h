// Puts back what a journaled run changed, in the reverse order of its
// journal: the items it took to their places with their owners and modes,
// receipts, preference files and launch-services registrations; what it
// made or handed over is taken into the quarantine in turn. Nothing that
// appeared at a place since is replaced: that place is reported, and what
// belongs there stays in the quarantine. A run stopped midway is put back
// up to where it stopped. The run's logs stay as the run left them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/journal_storage.h"
#include "platform/result.h"
#include "platform/services.h"

namespace journal {

struct RestoreReport {
  // The places put back as they were before the run.
  std::vector<std::string> restored;
  struct Left {
    std::string path;
    std::string kept;  // what stays in the quarantine for it; may be empty
    std::string reason;
    bool operator==(const Left&) const = default;
  };
  std::vector<Left> left;
};

platform::Result<RestoreReport> RestoreRun(const platform::Services& services,
                                           platform::JournalStorage& storage,
                                           std::string_view runId);

}  // namespace journal
