// Journaled runs on throw-away machines: the journal's storage on the
// machine, a storage that stops the run at a chosen append as a killed
// helper stops, and the machine's manifest apart from what a run and its
// restore may leave changed (the quarantine and the logs).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cleaner-helper/journal/JournaledRun.h"
#include "cleaner-helper/journal/RunRestore.h"
#include "platform/hosted/journal_storage_hosted.h"
#include "simulator/testing/test_machine.h"
#include "tests/support/machine_manifest.h"

namespace quiltest {

inline const std::vector<std::string> kRunsOwnRecords = {
    "/Library/Application Support/QuilCleaner",
    "/private/var/log/system.log",
    "/private/tmp/QuilCleanerTool.log",
    // Made on demand for root's temporary files, as on a Mac.
    "/private/var/folders",
};

// What changed beside the run's own records, the uninstall log a run
// stopped early leaves where it writes it among them.
inline std::vector<std::string> changesBesideTheRunsRecords(const MachineManifest& before,
                                                            const MachineManifest& after) {
  std::vector<std::string> changes = before.changesOutside(after, kRunsOwnRecords);
  std::erase_if(changes, [](const std::string& change) {
    return change.starts_with("new: /Library/Application Support/Uninst-") &&
           change.ends_with(".log");
  });
  return changes;
}

// The machine's journal storage, for a test to replace one call of.
class ForwardingJournalStorage : public platform::JournalStorage {
 public:
  explicit ForwardingJournalStorage(platform::JournalStorage& real) : real_(real) {}

  platform::Result<platform::files::ItemStamp> stampOf(std::string_view path) override {
    return real_.stampOf(path);
  }
  platform::Result<std::uint64_t> availableBytes(std::string_view path) override {
    return real_.availableBytes(path);
  }
  platform::Status setOwnerOfItem(std::string_view path,
                                  const platform::files::ItemIdentity& expected,
                                  std::uint32_t ownerId, std::uint32_t groupId) override {
    return real_.setOwnerOfItem(path, expected, ownerId, groupId);
  }
  platform::Status setModeOfItem(std::string_view path, const platform::files::ItemIdentity& expected,
                                 std::uint32_t mode) override {
    return real_.setModeOfItem(path, expected, mode);
  }
  platform::Result<std::unique_ptr<platform::DurableAppender>> openDurableAppender(
      std::string_view path, std::uint32_t mode) override {
    return real_.openDurableAppender(path, mode);
  }

 protected:
  platform::JournalStorage& real_;
};

// Appends go to `real` until the `stopAt`-th, which fails as a helper
// killed there does: before its line is written, or once it is written and
// before the change it names is made. Every later append fails too.
class StoppingJournalStorage final : public ForwardingJournalStorage {
 public:
  enum class Stop { BeforeWriting, AfterWriting };
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

  StoppingJournalStorage(platform::JournalStorage& real, std::size_t stopAt, Stop stop)
      : ForwardingJournalStorage(real), stopAt_(stopAt), stop_(stop) {}

  std::size_t appends() const { return appends_; }

  platform::Result<std::unique_ptr<platform::DurableAppender>> openDurableAppender(
      std::string_view path, std::uint32_t mode) override {
    QUIL_ASSIGN_OR_RETURN(appender, real_.openDurableAppender(path, mode));
    return std::unique_ptr<platform::DurableAppender>(
        std::make_unique<Appender>(*this, std::move(appender)));
  }

 private:
  class Appender final : public platform::DurableAppender {
   public:
    Appender(StoppingJournalStorage& storage, std::unique_ptr<platform::DurableAppender> real)
        : storage_(storage), real_(std::move(real)) {}
    platform::Status append(std::string_view bytes) override {
      const std::size_t number = ++storage_.appends_;
      const platform::Error stopped(platform::ErrorCode::Io, "append", {}, "stopped here");
      if (number < storage_.stopAt_) return real_->append(bytes);
      if (number > storage_.stopAt_ || storage_.stop_ == Stop::BeforeWriting) return stopped;
      QUIL_RETURN_IF_ERROR(real_->append(bytes));
      return stopped;
    }

   private:
    StoppingJournalStorage& storage_;
    std::unique_ptr<platform::DurableAppender> real_;
  };

  const std::size_t stopAt_;
  const Stop stop_;
  std::size_t appends_ = 0;
};

// The children a run does not wait for (a preference key's deletion) have
// ended: no program of the machine runs.
inline void waitForTheMachinesPrograms(const TestMachine& machine) {
  const std::string root = std::filesystem::canonical(machine.hostRoot()).string() + "/";
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < giveUp) {
    bool running = false;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
      std::error_code unreadable;
      const auto program = std::filesystem::read_symlink(process.path() / "exe", unreadable);
      running = running || (!unreadable && program.string().starts_with(root));
    }
    if (!running) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FAIL() << "the machine's programs did not end";
}

inline std::unique_ptr<platform::JournalStorage> journalStorageOf(const TestMachine& machine) {
  return platform::hosted::makeHostedJournalStorage(machine.platform().root());
}

inline std::unique_ptr<journal::JournaledRun> startRun(const TestMachine& machine,
                                                       platform::JournalStorage& storage) {
  auto run = journal::JournaledRun::start(machine.services(), storage, {"/Applications/A.app"}, {});
  if (!run) throw std::runtime_error(run.error().localizedDescription());
  return std::move(run).value();
}

inline journal::RestoreReport restoreRun(const TestMachine& machine, std::string_view runId) {
  auto storage = journalStorageOf(machine);
  auto report = journal::RestoreRun(machine.services(), *storage, runId);
  if (!report) throw std::runtime_error(report.error().localizedDescription());
  return std::move(report).value();
}

// What differs from `before` besides the run's records.
inline std::vector<std::string> changesSince(const MachineManifest& before,
                                             const TestMachine& machine) {
  return before.changesOutside(MachineManifest::of(machine.hostRoot()), kRunsOwnRecords);
}

inline std::vector<std::string> placesLeft(const journal::RestoreReport& report) {
  std::vector<std::string> places;
  for (const auto& left : report.left) places.push_back(left.path + ": " + left.reason);
  return places;
}

}  // namespace quiltest
