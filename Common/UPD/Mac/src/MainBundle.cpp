/*
 * Looks a process up by its identifier in the workspace's list of running applications, first
 * match taken; this process's own bundle path comes from the same lookup, so a process the list
 * lacks has none.
 */
#include "Common/UPD/Mac/src/MainBundle.h"

std::optional<platform::RunningApplication> RunningApplicationWithProcessId(
    const platform::Services& services, platform::ProcessId processId) {
  for (auto& application : services.workspace.runningApplications())
    if (application.processId == processId) return std::move(application);
  return std::nullopt;
}

std::optional<std::string> MainBundlePath(const platform::Services& services) {
  auto self = RunningApplicationWithProcessId(services, services.processes.currentProcessId());
  if (!self) return std::nullopt;
  return std::move(self->bundlePath);
}
