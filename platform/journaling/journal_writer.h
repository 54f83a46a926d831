// The run's journal, appended to before each change: an entry is on stable
// storage before the change it names is made. Once an append fails the
// journal takes no more, so that nothing changes that it does not name.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/journal_storage.h"
#include "platform/journaling/journal_entry.h"

namespace platform::journaling {

class JournalWriter {
 public:
  explicit JournalWriter(std::unique_ptr<DurableAppender> appender)
      : appender_(std::move(appender)) {}

  // Gives the entry the next sequence number, which it answers.
  Result<std::uint64_t> append(JournalEntry entry);

 private:
  std::unique_ptr<DurableAppender> appender_;
  std::uint64_t lastSequence_ = 0;
  bool failed_ = false;
};

}  // namespace platform::journaling
