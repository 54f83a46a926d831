#include "platform/journaling/journal_writer.h"

namespace platform::journaling {

Result<std::uint64_t> JournalWriter::append(JournalEntry entry) {
  if (failed_) {
    return Error(ErrorCode::Io, "append to journal", {},
                 "The run’s journal could not be written, so nothing more is changed.");
  }
  entry.sequence = lastSequence_ + 1;
  if (Status appended = appender_->append(LineOf(entry)); !appended) {
    failed_ = true;
    return appended.error();
  }
  return ++lastSequence_;
}

}  // namespace platform::journaling
