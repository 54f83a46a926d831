// Lets kept runs go: their quarantine, on every volume, and their journal,
// for good. A purge stopped midway leaves the run's folders renamed out of
// the list, and the next purge finishes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/result.h"

namespace journal {

platform::Status PurgeRun(platform::FileSystem& files, std::string_view runId);

// Every run started more than `days` days before now; answers their ids.
platform::Result<std::vector<std::string>> PurgeRunsOlderThan(platform::FileSystem& files,
                                                              const platform::Clock& clock,
                                                              int days);

}  // namespace journal
