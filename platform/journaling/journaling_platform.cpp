/*
 * Wires one change journal into the wrappers for files, processes, workspace and launch services,
 * and hands out a Services set in which they stand in for the real ones. The workspace wrapper
 * gets the journaling files rather than the real ones, so its removals take the same path as any
 * other.
 */
#include "platform/journaling/journaling_platform.h"

namespace platform::journaling {

// Members initialize in the header's order: the journal before the wrappers that refer to it,
// services_ last.
JournalingPlatform::JournalingPlatform(const Services& real, JournalStorage& storage,
                                       JournalWriter& writer, Quarantine& quarantine,
                                       ItemRoles roles)
    : journal_(real.files, real.users, storage, writer, quarantine, std::move(roles)),
      files_(journal_),
      processes_(real.processes, journal_),
      workspace_(real.workspace, files_),
      launchServices_(real.launchServices, journal_),
      services_{
          .files = files_,
          .processes = processes_,
          .systemLog = real.systemLog,
          .clock = real.clock,
          .runLoop = real.runLoop,
          .users = real.users,
          .dynamicStore = real.dynamicStore,
          .codeSigning = real.codeSigning,
          .messagePorts = real.messagePorts,
          .notifications = real.notifications,
          .workspace = workspace_,
          .systemVersion = real.systemVersion,
          .dynamicLibraries = dynamicLibraries_,
          .serviceManagement = serviceManagement_,
          .launchServices = launchServices_,
          .authorization = real.authorization,
      } {}

}  // namespace platform::journaling
