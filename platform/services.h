// The operating system's services, as one program uses them: built once
// where the program starts (or a test sets up its machine) and passed by
// reference to everything that needs them. Nothing below the wiring opens
// a service of its own.
#pragma once

#include "platform/authorization.h"
#include "platform/clock.h"
#include "platform/code_signing.h"
#include "platform/console_user.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/launch_services.h"
#include "platform/message_port.h"
#include "platform/notifications.h"
#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/service_management.h"
#include "platform/system_log.h"
#include "platform/system_version.h"
#include "platform/users.h"
#include "platform/workspace.h"

namespace platform {

struct Services {
  FileSystem& files;
  Processes& processes;
  SystemLog& systemLog;
  const Clock& clock;
  RunLoop& runLoop;
  UserDatabase& users;
  DynamicStore& dynamicStore;
  CodeSigning& codeSigning;
  MessagePorts& messagePorts;
  NotificationCenter& notifications;
  Workspace& workspace;
  SystemVersion& systemVersion;
  DynamicLibraries& dynamicLibraries;
  ServiceManagement& serviceManagement;
  LaunchServices& launchServices;
  Authorization& authorization;
};

// The same services with other files: for a step that reads and writes
// through a view of its own.
inline Services withFiles(const Services& services, FileSystem& files) {
  return {
      .files = files,
      .processes = services.processes,
      .systemLog = services.systemLog,
      .clock = services.clock,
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

}  // namespace platform
