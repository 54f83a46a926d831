// A machine's services with one of them replaced, for a unit under test
// that needs, say, a fixed clock.
#pragma once

#include "platform/services.h"

namespace quiltest {

// The services to put in; none: the machine's own.
struct ReplacedServices {
  // Borrowed pointers: nothing here deletes them, and each one that is set must point to a live
  // object when replacing() dereferences it.
  const platform::Clock* clock = nullptr;
  platform::Processes* processes = nullptr;
  platform::MessagePorts* messagePorts = nullptr;
  platform::Authorization* authorization = nullptr;
};

// Tests each of the four pointers on its own, so any mix can be swapped in one call; the services
// passed in are left as they were. With only `clock` set, the other fifteen members come from
// `services`.
inline platform::Services replacing(const platform::Services& services,
                                    const ReplacedServices& replaced) {
  // Designated initializers have to keep the order in which Services declares its members. A
  // further replaceable service needs both a pointer above and a conditional here. The run loop
  // stays the machine's own even when the clock is replaced.
  return {
      .files = services.files,
      .processes = replaced.processes ? *replaced.processes : services.processes,
      .systemLog = services.systemLog,
      .clock = replaced.clock ? *replaced.clock : services.clock,
      .runLoop = services.runLoop,
      .users = services.users,
      .dynamicStore = services.dynamicStore,
      .codeSigning = services.codeSigning,
      .messagePorts = replaced.messagePorts ? *replaced.messagePorts : services.messagePorts,
      .notifications = services.notifications,
      .workspace = services.workspace,
      .systemVersion = services.systemVersion,
      .dynamicLibraries = services.dynamicLibraries,
      .serviceManagement = services.serviceManagement,
      .launchServices = services.launchServices,
      .authorization = replaced.authorization ? *replaced.authorization : services.authorization,
  };
}

inline platform::Services withClock(const platform::Services& services,
                                    const platform::Clock& clock) {
  // The pointers not named keep their null defaults, so those services fall back to the ones
  // given.
  return replacing(services, {.clock = &clock});
}

// Can be nested with withClock(): withProcesses(withClock(s, c), p) carries both replacements,
// because the inner result's clock is passed on.
inline platform::Services withProcesses(const platform::Services& services,
                                        platform::Processes& processes) {
  return replacing(services, {.processes = &processes});
}

}  // namespace quiltest
