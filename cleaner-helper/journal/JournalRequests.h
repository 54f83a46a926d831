// The kinds of request on journaled runs that the helper serves beside the
// removal, under the same gate: a journaled removal, served by the same
// helper code on the run's journaling services, and a request to list,
// restore or purge the runs kept. Their results go back to the tool as
// notifications (protocol/JournalRequest.h).
#pragma once

#include <vector>

#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "platform/journal_storage.h"

namespace journal {

// `storage` must outlive the helper that serves them.
std::vector<PrsCleanerHelper::OtherKind> JournalRequestKinds(platform::JournalStorage& storage);

}  // namespace journal
