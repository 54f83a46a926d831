#include "cleaner-helper/primitives/ConsoleUser.h"
#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "platform/console_user.h"
#include "platform/process.h"
#include "platform/system_log.h"

// What is left of a run after this needs no root rights, and a failed drop
// must not keep it from finishing: the failure is only logged.
void PrsCleanerHelper::dropRootPrivileges() {
  const auto session = services_.dynamicStore.openSession(kConsoleUserSessionName);
  if (!session) return;
  const auto consoleUser = session->copyConsoleUser();
  if (!consoleUser) return;
  const platform::Status dropped =
      services_.processes.dropPrivileges(consoleUser->uid, consoleUser->gid);
  if (!dropped) {
    services_.systemLog.writeFormat("CleanerHelper: Could not drop root privileges: %@",
                                    dropped.error().localizedDescription());
  }
}
