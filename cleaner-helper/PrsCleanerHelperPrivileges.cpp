#include "cleaner-helper/ConsoleUser.h"
#include "cleaner-helper/PrsCleanerHelper.h"
#include "platform/console_user.h"
#include "platform/process.h"
#include "platform/system_log.h"

// What is left of a run after this needs no root rights, and a failed drop
// must not keep it from finishing: the failure is only logged.
void PrsCleanerHelper::dropRootPrivileges() {
  const auto session = platform::DynamicStoreSession::open(kConsoleUserSessionName);
  if (!session) return;
  const auto consoleUser = session->copyConsoleUser();
  if (!consoleUser) return;
  const platform::Status dropped = platform::dropPrivileges(consoleUser->uid, consoleUser->gid);
  if (!dropped) {
    platform::systemLogFormat("CleanerHelper: Could not drop root privileges: %@",
                              dropped.error().localizedDescription());
  }
}
