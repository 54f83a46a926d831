#include "cleaner-helper/service/PrivilegeDrop.h"

#include "cleaner-helper/primitives/ConsoleUser.h"
#include "platform/console_user.h"
#include "platform/process.h"
#include "platform/system_log.h"

void DropRootPrivileges(const platform::Services& services) {
  const auto session = services.dynamicStore.openSession(kConsoleUserSessionName);
  if (!session) return;
  const auto consoleUser = session->copyConsoleUser();
  if (!consoleUser) return;
  const platform::Status dropped =
      services.processes.dropPrivileges(consoleUser->uid, consoleUser->gid);
  if (!dropped) {
    services.systemLog.writeFormat("CleanerHelper: Could not drop root privileges: %@",
                                   dropped.error().localizedDescription());
  }
}

void DropToConsoleUser(const platform::Services& services, HelperLog& log) {
  const auto session = services.dynamicStore.openSession(kConsoleUserSessionName);
  if (!session || !session->copyConsoleUser())
    log.writeLog("CleanerHelper: Staying root to the end of the run: nobody is at the console");
  DropRootPrivileges(services);
}
