// A machine's services with one of them replaced, for a unit under test
// that needs, say, a fixed clock.
#pragma once

#include "platform/services.h"

namespace quiltest {

inline platform::Services withClock(const platform::Services& services,
                                    const platform::Clock& clock) {
  return {services.files,
          services.processes,
          services.systemLog,
          clock,
          services.runLoop,
          services.users,
          services.dynamicStore,
          services.codeSigning,
          services.messagePorts,
          services.notifications,
          services.workspace,
          services.systemVersion,
          services.dynamicLibraries,
          services.serviceManagement};
}

}  // namespace quiltest
