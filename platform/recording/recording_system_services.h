// The services besides files and processes of a program whose changes are
// recorded instead of made: the workspace's destroy and icon clearing,
// launch services' registrations, the service manager's bless, posted
// notifications, calls into loaded libraries and system log lines. What
// they answer matches what the recorded change would have done.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_signing.h"
#include "platform/dynamic_library.h"
#include "platform/launch_services.h"
#include "platform/notifications.h"
#include "platform/recording/recorded_change.h"
#include "platform/recording/recording_files.h"
#include "platform/service_management.h"
#include "platform/system_log.h"
#include "platform/workspace.h"

namespace platform::recording {

class RecordingWorkspace final : public Workspace {
 public:
  RecordingWorkspace(Workspace& real, RecordingFileSystem& files, ChangeRecorder& recorder)
      : real_(real), files_(files), recorder_(recorder) {}

  bool clearFolderIcon(std::string_view folder) override;
  Status destroyFile(std::string_view path) override;
  std::vector<RunningApplication> runningApplications() override {
    return real_.runningApplications();
  }

 private:
  Workspace& real_;
  RecordingFileSystem& files_;
  ChangeRecorder& recorder_;
};

// Answers only the bundles that the recorded steps left in place and
// registered.
class RecordingLaunchServices final : public LaunchServices {
 public:
  RecordingLaunchServices(LaunchServices& real, RecordingFileSystem& files,
                          ChangeRecorder& recorder)
      : real_(real), files_(files), recorder_(recorder) {}

  Result<std::vector<std::string>> applicationUrlsForUrl(std::string_view documentUrl,
                                                         LaunchServicesRoles roles) override;
  Status registerBundle(std::string_view bundlePath) override;
  Status unregisterBundle(std::string_view bundlePath) override;

 private:
  LaunchServices& real_;
  RecordingFileSystem& files_;
  ChangeRecorder& recorder_;
  std::set<std::string> unregistered_;
};

// A blessed helper is taken as installed and not started.
class RecordingServiceManagement final : public ServiceManagement {
 public:
  RecordingServiceManagement(RecordingFileSystem& files, ChangeRecorder& recorder)
      : files_(files), recorder_(recorder) {}

  Result<std::unique_ptr<ChildProcess>> blessHelper(std::string_view toolBundle,
                                                    std::string_view label) override;

 private:
  RecordingFileSystem& files_;
  ChangeRecorder& recorder_;
};

// Nothing is delivered, and nothing can be heard.
class RecordingNotificationCenter final : public NotificationCenter {
 public:
  explicit RecordingNotificationCenter(ChangeRecorder& recorder) : recorder_(recorder) {}

  Status post(const Notification& notification) override;
  Result<std::unique_ptr<NotificationObserver>> makeObserver(RunLoop& loop) override;

 private:
  ChangeRecorder& recorder_;
};

// A library that would be loaded is not: the call of each of its functions
// is recorded, and the function answered as missing.
class RecordingDynamicLibraries final : public DynamicLibraries {
 public:
  RecordingDynamicLibraries(RecordingFileSystem& files, CodeSigning& codeSigning,
                            ChangeRecorder& recorder)
      : files_(files), codeSigning_(codeSigning), recorder_(recorder) {}

  Result<std::unique_ptr<DynamicLibrary>> openSatisfying(
      std::string_view path, const CodeRequirement& requirement) override;

 private:
  RecordingFileSystem& files_;
  CodeSigning& codeSigning_;
  ChangeRecorder& recorder_;
};

class RecordingSystemLog final : public SystemLog {
 public:
  explicit RecordingSystemLog(ChangeRecorder& recorder) : recorder_(recorder) {}
  void write(std::string_view message) override;

 private:
  ChangeRecorder& recorder_;
};

}  // namespace platform::recording
