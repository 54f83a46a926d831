// The service manager's part of the simulated Mac: installing a privileged
// helper tool and loading its daemon, as launchd does after a bless. The
// daemon runs with the rights of the process that loads it (root in the
// simulations that remove products).
#pragma once

#include <optional>
#include <string_view>

#include "platform/process.h"
#include "platform/result.h"
#include "platform/services.h"

namespace platform::hosted {

class MachineRoot;

// The executable goes to "/Library/PrivilegedHelperTools/<label>" and the
// launchd dictionary embedded in it to "/Library/LaunchDaemons/<label>.plist";
// an older installation is replaced.
Status installPrivilegedHelper(const MachineRoot& root, const Services& services,
                               std::string_view label, std::string_view helperExecutable);

// Starts the installed daemon when its description marks it to run at load:
// its own session, no terminal, HOME=/var/root. Null when it is not to run.
Result<std::unique_ptr<ChildProcess>> loadDaemon(const Services& services, std::string_view label);

}  // namespace platform::hosted
