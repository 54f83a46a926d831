/*
 * Wires the recording services together and hands them out as one set, in which the services that
 * make no changes stay the real ones. The processes, workspace, launch services, service manager
 * and libraries share one file view, so a removal recorded through one is seen by the others.
 */
#include "platform/recording/recording_platform.h"

namespace platform::recording {

RecordingPlatform::RecordingPlatform(const Services& real, ChangeRecorder& recorder)
    : real_(real),
      files_(real.files, real.users, recorder),
      processes_(real.processes, files_, real.codeSigning, recorder),
      workspace_(real.workspace, files_, recorder),
      launchServices_(real.launchServices, files_, recorder),
      serviceManagement_(files_, recorder),
      notifications_(recorder),
      dynamicLibraries_(files_, real.codeSigning, recorder),
      systemLog_(recorder),
      services_{
          .files = files_,
          .processes = processes_,
          .systemLog = systemLog_,
          .clock = real.clock,
          .runLoop = real.runLoop,
          .users = real.users,
          .dynamicStore = real.dynamicStore,
          .codeSigning = real.codeSigning,
          .messagePorts = real.messagePorts,
          .notifications = notifications_,
          .workspace = workspace_,
          .systemVersion = real.systemVersion,
          .dynamicLibraries = dynamicLibraries_,
          .serviceManagement = serviceManagement_,
          .launchServices = launchServices_,
          .authorization = real.authorization,
      } {
  // Sets the owner of recorded items to this process's user; until this runs, the file service
  // holds user 0.
  actAs(std::nullopt);
}

void RecordingPlatform::actAs(const std::optional<ProcessIdentity>& identity) {
  processes_.actAs(identity);
  // Both services must switch together, or new items would belong to a different user than the one
  // the program reports.
  files_.actAs(identity ? identity->userId : real_.processes.currentUserId());
}

}  // namespace platform::recording
