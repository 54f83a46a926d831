// The updater's uninstaller as the viewer's removal runs it: root runs it
// only as the maker signed it, from the copy that was checked, and not for
// longer than an uninstaller takes. Its exit status says nothing; a crash
// is worth a line in the shared log.
#pragma once

#include <string>

#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/service/HelperLog.h"
#include "platform/services.h"

void RunUpdaterUninstaller(const platform::Services& services, HelperLog& log,
                           const std::string& path, const RunDeadline& runDeadline);
