// A program's services with every change recorded instead of made: files,
// child processes, the workspace, launch services, the service manager,
// notifications, loaded libraries and the system log. Reads go to `real`
// through what the recorded steps did; the clock, run loop, user database,
// console user, code signing, message ports, system version and
// authorization are the real ones.
#pragma once

#include <optional>

#include "platform/recording/recorded_change.h"
#include "platform/recording/recording_files.h"
#include "platform/recording/recording_processes.h"
#include "platform/recording/recording_system_services.h"
#include "platform/services.h"

namespace platform::recording {

class RecordingPlatform {
 public:
  RecordingPlatform(const Services& real, ChangeRecorder& recorder);
  RecordingPlatform(const RecordingPlatform&) = delete;
  RecordingPlatform& operator=(const RecordingPlatform&) = delete;

  const Services& services() const { return services_; }
  RecordingFileSystem& files() { return files_; }

  // The program answers for `identity`, and the items its recorded steps
  // make are that user's; none: this process's own.
  void actAs(const std::optional<ProcessIdentity>& identity);

 private:
  const Services& real_;
  RecordingFileSystem files_;
  RecordingProcesses processes_;
  RecordingWorkspace workspace_;
  RecordingLaunchServices launchServices_;
  RecordingServiceManagement serviceManagement_;
  RecordingNotificationCenter notifications_;
  RecordingDynamicLibraries dynamicLibraries_;
  RecordingSystemLog systemLog_;
  Services services_;
};

}  // namespace platform::recording
