#include "cleaner-helper/PrsCleanerHelper.h"
#include "platform/process.h"
#include "platform/string_format.h"

void PrsCleanerHelper::runToEnd(std::string_view executable,
                                const std::vector<std::string>& arguments) {
  const auto ended = services_.processes.run(executable, arguments);
  if (!ended) logCouldNotRun(executable, ended.error());
}

void PrsCleanerHelper::logCouldNotRun(std::string_view executable, const platform::Error& error) {
  writeLog(platform::format("CleanerHelper: Could not run [%@]: %@", executable,
                            error.localizedDescription()));
}
