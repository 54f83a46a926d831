// A program's services with every change journaled before it is made and
// everything removed kept in the run's quarantine: files, child processes,
// the workspace and launch services; what no journal could put back (the
// maker's libraries, blessing a helper) is refused. Reads, the clock, the
// run loop, users, the console user, code signing, message ports,
// notifications, the system log, the system version and authorization are
// the real ones.
#pragma once

#include "platform/journaling/change_journal.h"
#include "platform/journaling/journaling_files.h"
#include "platform/journaling/journaling_processes.h"
#include "platform/journaling/journaling_system_services.h"
#include "platform/services.h"

namespace platform::journaling {

class JournalingPlatform {
 public:
  JournalingPlatform(const Services& real, JournalStorage& storage, JournalWriter& writer,
                     Quarantine& quarantine, ItemRoles roles);
  JournalingPlatform(const JournalingPlatform&) = delete;
  JournalingPlatform& operator=(const JournalingPlatform&) = delete;

  const Services& services() const { return services_; }

 private:
  ChangeJournal journal_;
  JournalingFileSystem files_;
  JournalingProcesses processes_;
  JournalingWorkspace workspace_;
  JournalingLaunchServices launchServices_;
  JournalingServiceManagement serviceManagement_;
  JournalingDynamicLibraries dynamicLibraries_;
  Services services_;
};

}  // namespace platform::journaling
