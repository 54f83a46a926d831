// The drop of root's rights for good, to the person at the console. What is
// left of a run after it needs no root rights, and a failed drop must not
// keep the run from finishing: the failure is only logged.
#pragma once

#include "cleaner-helper/service/HelperLog.h"
#include "platform/services.h"

// Without a console user the process stays root.
void DropRootPrivileges(const platform::Services& services);
// The same, saying in the shared log when nobody is at the console.
void DropToConsoleUser(const platform::Services& services, HelperLog& log);
