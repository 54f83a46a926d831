// The journal's storage on a machine root; built beside the platform's
// services by what wires a journaled run.
#pragma once

#include <memory>

#include "platform/journal_storage.h"

namespace platform::hosted {

class MachineRoot;

std::unique_ptr<JournalStorage> makeHostedJournalStorage(const MachineRoot& root);

}  // namespace platform::hosted
