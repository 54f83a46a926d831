/*
 * Records in the log that the uninstaller at the given path is not started.
 */
#include "cleaner-helper/PrsCleanerHelper.h"
#include "platform/string_format.h"

void PrsCleanerHelper::runUpdaterUninstaller(const std::string& path) {
  writeLog(platform::format(
      "CleanerHelper: Not starting [%@]: this build cannot yet check it is the maker's", path));
}
