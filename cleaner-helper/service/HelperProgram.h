// The helper program once its services are built, wherever they come from:
// it serves one request from the clients its own Info dictionary admits.
#pragma once

#include "platform/services.h"

// The program's exit status.
int RunCleanerHelper(const platform::Services& services);
