/*
 * Finds this process among the running applications by its process id and returns that entry's
 * bundle path, or none without a match.
 */
#include "Common/UPD/Mac/src/MainBundle.h"

#include "platform/workspace.h"

std::optional<std::string> MainBundlePath(const platform::Services& services) {
  const platform::ProcessId self = services.processes.currentProcessId();
  for (const auto& application : services.workspace.runningApplications())
    if (application.processId == self) return application.bundlePath;
  return std::nullopt;
}
