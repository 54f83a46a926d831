// The services besides files and processes of a journaled run: the
// workspace takes what it destroys into the quarantine, launch services
// journal each registration dropped, and what the journal could not put
// back (loading the maker's libraries, blessing a helper, adding a
// registration) is refused.
#pragma once

#include "platform/dynamic_library.h"
#include "platform/journaling/change_journal.h"
#include "platform/launch_services.h"
#include "platform/service_management.h"
#include "platform/workspace.h"

namespace platform::journaling {

class JournalingWorkspace final : public Workspace {
 public:
  JournalingWorkspace(Workspace& real, FileSystem& files) : real_(real), files_(files) {}

  // The icon file goes into the quarantine like any item. (On a Mac the
  // folder's custom-icon flag stays set, which shows no icon without it.)
  bool clearFolderIcon(std::string_view folder) override;
  Status destroyFile(std::string_view path) override { return files_.removeItem(path); }
  std::vector<RunningApplication> runningApplications() override {
    return real_.runningApplications();
  }

 private:
  Workspace& real_;
  FileSystem& files_;  // the journaling one
};

class JournalingLaunchServices final : public LaunchServices {
 public:
  JournalingLaunchServices(LaunchServices& real, ChangeJournal& journal)
      : real_(real), journal_(journal) {}

  Result<std::vector<std::string>> applicationUrlsForUrl(std::string_view documentUrl,
                                                         LaunchServicesRoles roles) override {
    return real_.applicationUrlsForUrl(documentUrl, roles);
  }
  // Refused: whether the bundle was registered before cannot be told, so a
  // restore could not undo it.
  Status registerBundle(std::string_view bundlePath) override;
  Status unregisterBundle(std::string_view bundlePath) override;

 private:
  LaunchServices& real_;
  ChangeJournal& journal_;
};

class JournalingServiceManagement final : public ServiceManagement {
 public:
  Result<std::unique_ptr<ChildProcess>> blessHelper(std::string_view toolBundle,
                                                    std::string_view label) override;
};

class JournalingDynamicLibraries final : public DynamicLibraries {
 public:
  Result<std::unique_ptr<DynamicLibrary>> openSatisfying(
      std::string_view path, const CodeRequirement& requirement) override;
};

}  // namespace platform::journaling
