/*
 * Runs a program for the helper and turns a failure to run it into a log line; callers get no
 * result and carry on.
 */
#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "platform/process.h"
#include "platform/string_format.h"

void PrsCleanerHelper::runToEnd(std::string_view executable,
                                const std::vector<std::string>& arguments) {
  const auto ended = services_.processes.run(executable, arguments);
  if (!ended)
    writeLog(platform::format("CleanerHelper: Could not run [%@]: %@", executable,
                              ended.error().localizedDescription()));
}
