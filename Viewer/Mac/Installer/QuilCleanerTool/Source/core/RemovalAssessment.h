// What a removal came to once the launcher has returned, read from the
// machine and from what the run added to the helper's log: the copies still
// installed, the failures the run answers for and the exit status a script
// acts on. The command line prints it and the window shows it, so that both
// tell a person the same.
#pragma once

#include <string_view>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalOutcome.h"
#include "platform/services.h"

// `launcherStatus` is what `controller` answered for the removal of
// `copies`; `kept` are the copies found that the person chose to keep;
// `logBefore` is the shared log as it read before the helper started. The
// log stays where the helper left it.
RemovalOutcome AssessRemoval(const platform::Services& services,
                             const CleanerController& controller, int launcherStatus,
                             const std::vector<ProductCopy>& copies,
                             const std::vector<ProductCopy>& kept, std::string_view logBefore);
