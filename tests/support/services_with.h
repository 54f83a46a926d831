// A machine's services with one of them replaced, for a unit under test
// that needs, say, a fixed clock.
#pragma once

#include "platform/services.h"

namespace quiltest {

inline platform::Services withClock(const platform::Services& services,
                                    const platform::Clock& clock) {
  return {
      .files = services.files,
      .processes = services.processes,
      .systemLog = services.systemLog,
      .clock = clock,
      .runLoop = services.runLoop,
      .users = services.users,
      .dynamicStore = services.dynamicStore,
      .codeSigning = services.codeSigning,
      .messagePorts = services.messagePorts,
      .notifications = services.notifications,
      .workspace = services.workspace,
      .systemVersion = services.systemVersion,
      .dynamicLibraries = services.dynamicLibraries,
      .serviceManagement = services.serviceManagement,
      .launchServices = services.launchServices,
      .authorization = services.authorization,
  };
}

}  // namespace quiltest
