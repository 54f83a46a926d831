// The helper program once its services are built, wherever they come from:
// it serves one request from the clients its own Info dictionary admits, a
// removal, a journaled removal or a request on the runs kept with
// `journalStorage`.
#pragma once

#include <cstddef>

#include "cleaner-helper/remover/BoundedChildren.h"
#include "platform/journal_storage.h"
#include "platform/services.h"

// The program's exit status.
int RunCleanerHelper(const platform::Services& services, platform::JournalStorage& journalStorage,
                     std::size_t preferenceEditsAtOnce = cleaner::kChildrenAtOnce);
