// A removal whose every change is journaled and whose every removed item is
// kept: the helper serves it on services() exactly as it serves a plain
// run, and a restore puts back what it changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cleaner-helper/journal/QuarantineSpace.h"
#include "platform/journal_storage.h"
#include "platform/journaling/journal_writer.h"
#include "platform/journaling/journaling_platform.h"
#include "platform/journaling/quarantine.h"
#include "platform/services.h"

namespace journal {

class JournaledRun {
 public:
  // Opens the run's quarantine and journal, which names `copies` first.
  // Refused when a volume lacks the room `space` says the run needs there.
  static platform::Result<std::unique_ptr<JournaledRun>> start(
      const platform::Services& real, platform::JournalStorage& storage,
      const std::vector<std::string>& copies, const QuarantineSpace& space);

  JournaledRun(const JournaledRun&) = delete;
  JournaledRun& operator=(const JournaledRun&) = delete;

  const std::string& id() const { return quarantine_.runId(); }
  const platform::Services& services() const { return platform_.services(); }

 private:
  JournaledRun(const platform::Services& real, platform::JournalStorage& storage,
               platform::journaling::Quarantine quarantine,
               std::unique_ptr<platform::DurableAppender> journal);

  platform::journaling::Quarantine quarantine_;
  platform::journaling::JournalWriter writer_;
  platform::journaling::JournalingPlatform platform_;
};

}  // namespace journal
