// The helper program once its services are built, wherever they come from:
// it serves one request from the clients its own Info dictionary admits.
#pragma once

#include <cstddef>

#include "cleaner-helper/remover/BoundedChildren.h"
#include "platform/services.h"

// The program's exit status.
int RunCleanerHelper(const platform::Services& services,
                     std::size_t preferenceEditsAtOnce = cleaner::kChildrenAtOnce);
