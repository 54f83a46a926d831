/*
 * Answers process calls without starting a child or changing this process. Each launch goes to the
 * recorder and comes back as an error, while a recorded drop of privileges replaces the identity
 * that later user and environment queries are answered from.
 */
#include "platform/recording/recording_processes.h"

#include "platform/path.h"
#include "platform/recording/code_refusal.h"
#include "platform/string_format.h"

namespace platform::recording {
namespace {

// Callers get Unsupported here and Refused for a failed code requirement, so they can tell the two
// apart.
Error notStarted(std::string_view executable) {
  return Error(
      ErrorCode::Unsupported, "launch", std::string(executable),
      format("“%@” was not started: its start is only recorded.", path::lastComponent(executable)));
}

}  // namespace

std::uint32_t RecordingProcesses::currentUserId() {
  return identity_ ? identity_->userId : real_.currentUserId();
}

std::map<std::string, std::string> RecordingProcesses::environment() {
  return identity_ ? identity_->environment : real_.environment();
}

Result<std::unique_ptr<ChildProcess>> RecordingProcesses::launch(
    std::string_view executable, const std::vector<std::string>& arguments,
    const LaunchOptions& options) {
  // The presence is taken through the overlay, so an executable that an earlier recorded step
  // removed is not reported as it stands on disk.
  recorder_.record({.kind = RecordedChange::Kind::Launch,
                    .path = std::string(executable),
                    .presence = files_.presenceOf(executable),
                    .arguments = arguments,
                    .userId = options.userId,
                    .groupId = options.groupId});
  return notStarted(executable);
}

Result<std::unique_ptr<ChildProcess>> RecordingProcesses::launchSatisfying(
    std::string_view executable, const std::vector<std::string>& arguments,
    const CodeRequirement& requirement, const LaunchOptions& options) {
  std::optional<std::string> refusal = RefusalOf(files_, codeSigning_, executable, requirement);
  // Recorded before the refusal is returned, so a launch that fails its requirement still appears,
  // along with the reason.
  recorder_.record({.kind = RecordedChange::Kind::LaunchSatisfying,
                    .path = std::string(executable),
                    .presence = files_.presenceOf(executable),
                    .arguments = arguments,
                    .userId = options.userId,
                    .groupId = options.groupId,
                    .refusal = refusal});
  if (refusal) return Error(ErrorCode::Refused, "launch", std::string(executable), *refusal);
  return notStarted(executable);
}

Status RecordingProcesses::dropPrivileges(std::uint32_t userId, std::uint32_t groupId) {
  recorder_.record(
      {.kind = RecordedChange::Kind::DropPrivileges, .userId = userId, .groupId = groupId});
  // Built before identity_ is replaced because environment() reads it: after a drop to user 501,
  // currentUserId() answers 501 but the environment stays as it was. The group goes only into the
  // record.
  ProcessIdentity dropped{userId, environment()};
  identity_ = std::move(dropped);
  files_.actAs(userId);
  return Status::success();
}

}  // namespace platform::recording
