/*
 * Starts a journaled run in a fixed order: check the room, make sure the id is free, open the
 * quarantine, open the journal, write its header. A step that fails returns its error at once, so
 * a caller gets the run's services only when all of them have succeeded.
 */
#include "cleaner-helper/journal/JournaledRun.h"

#include <chrono>

#include "cleaner-helper/journal/HelperItemRoles.h"
#include "cleaner-helper/journal/RunJournal.h"

namespace journal {

namespace journaling = platform::journaling;

platform::Result<std::unique_ptr<JournaledRun>> JournaledRun::start(
    const platform::Services& real, platform::JournalStorage& storage,
    const std::vector<std::string>& copies, const QuarantineSpace& space) {
  // Checked before the quarantine is opened, so a refusal for lack of room creates nothing.
  QUIL_RETURN_IF_ERROR(CheckQuarantineRoom(space, real.files, storage));
  journaling::Quarantine quarantine = QuarantineOfRun(
      real.files, storage, NewRunId(real.clock), real.processes.currentUserId());
  // A run of the same second that drew the same digits keeps its journal.
  if (real.files.existsNoFollow(quarantine.runFolderOn("/"))) {
    return platform::Error(platform::ErrorCode::AlreadyExists, "start journaled run",
                           quarantine.runFolderOn("/"), "A run with this id is kept already.");
  }
  QUIL_RETURN_IF_ERROR(quarantine.open());
  QUIL_ASSIGN_OR_RETURN(appender,
                        storage.openDurableAppender(quarantine.journalPath(), 0600));
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<JournaledRun> run(
      new JournaledRun(real, storage, std::move(quarantine), std::move(appender)));

  // The header must be the first entry, before the services are used: ReadRun refuses a journal
  // that does not begin with it.
  journaling::JournalEntry header{journaling::JournalEntry::Kind::Run};
  header.runId = run->id();
  header.started = std::chrono::duration_cast<std::chrono::seconds>(
                       real.clock.now().time_since_epoch())
                       .count();
  header.copies = copies;
  QUIL_RETURN_IF_ERROR(run->writer_.append(std::move(header)));
  return run;
}

// Members are built in the order the class declares them, so quarantine_ and writer_ must stay
// declared before platform_, which is given both.
JournaledRun::JournaledRun(const platform::Services& real, platform::JournalStorage& storage,
                           journaling::Quarantine quarantine,
                           std::unique_ptr<platform::DurableAppender> journal)
    : quarantine_(std::move(quarantine)),
      writer_(std::move(journal)),
      platform_(real, storage, writer_, quarantine_, HelperItemRoles()) {}

}  // namespace journal
