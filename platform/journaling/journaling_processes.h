// Child processes of a journaled run: before a child starts, what it would
// change is journaled and what it would lose kept (child_changes.h). A
// child whose changes cannot be told, and the maker's own programs, are
// not started: their changes could not be put back.
#pragma once

#include "platform/journaling/change_journal.h"
#include "platform/journaling/child_changes.h"
#include "platform/process.h"

namespace platform::journaling {

class JournalingProcesses final : public Processes {
 public:
  JournalingProcesses(Processes& real, ChangeJournal& journal) : real_(real), journal_(journal) {}

  ProcessId currentProcessId() override { return real_.currentProcessId(); }
  ProcessId parentProcessId() override { return real_.parentProcessId(); }
  std::uint32_t currentUserId() override { return real_.currentUserId(); }
  std::map<std::string, std::string> environment() override { return real_.environment(); }
  Result<std::unique_ptr<ChildProcess>> launch(std::string_view executable,
                                               const std::vector<std::string>& arguments,
                                               const LaunchOptions& options) override;
  Result<std::unique_ptr<ChildProcess>> launchSatisfying(std::string_view executable,
                                                         const std::vector<std::string>& arguments,
                                                         const CodeRequirement& requirement,
                                                         const LaunchOptions& options) override;
  Status dropPrivileges(std::uint32_t userId, std::uint32_t groupId) override {
    return real_.dropPrivileges(userId, groupId);
  }

 private:
  Status journal(const ChildChange& change, std::string_view executable);
  Status keepReceipts(const ChildChange& change);
  Status keepPreferences(const ChildChange& change);
  Status journalOwners(const ChildChange& change, std::string_view executable);

  Processes& real_;
  ChangeJournal& journal_;
};

}  // namespace platform::journaling
