// Child processes of a program whose changes are recorded instead of made:
// every launch is recorded and answered as a child that could not be
// started, so that the caller goes on as it does without it. The program
// can be made to answer for another user and environment, the one it would
// run with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/code_signing.h"
#include "platform/process.h"
#include "platform/recording/recorded_change.h"
#include "platform/recording/recording_files.h"

namespace platform::recording {

struct ProcessIdentity {
  std::uint32_t userId;
  std::map<std::string, std::string> environment;
};

class RecordingProcesses final : public Processes {
 public:
  RecordingProcesses(Processes& real, RecordingFileSystem& files, CodeSigning& codeSigning,
                     ChangeRecorder& recorder)
      : real_(real), files_(files), codeSigning_(codeSigning), recorder_(recorder) {}

  // None: this process's own.
  void actAs(std::optional<ProcessIdentity> identity) { identity_ = std::move(identity); }

  ProcessId currentProcessId() override { return real_.currentProcessId(); }
  ProcessId parentProcessId() override { return real_.parentProcessId(); }
  std::uint32_t currentUserId() override;
  std::map<std::string, std::string> environment() override;
  Result<std::unique_ptr<ChildProcess>> launch(std::string_view executable,
                                               const std::vector<std::string>& arguments,
                                               const LaunchOptions& options) override;
  Result<std::unique_ptr<ChildProcess>> launchSatisfying(std::string_view executable,
                                                         const std::vector<std::string>& arguments,
                                                         const CodeRequirement& requirement,
                                                         const LaunchOptions& options) override;
  // Recorded, and taken as done for what the program answers from then on.
  Status dropPrivileges(std::uint32_t userId, std::uint32_t groupId) override;

 private:
  Processes& real_;
  RecordingFileSystem& files_;
  CodeSigning& codeSigning_;
  ChangeRecorder& recorder_;
  std::optional<ProcessIdentity> identity_;
};

}  // namespace platform::recording
