/*
 * Turns a launch into a journaling step followed by the real launch: the command line is
 * classified as a ChildChange, and the method for its kind records or copies what the child would
 * touch. An error there returns before the child exists, though nothing here takes back entries
 * already appended.
 */
#include "platform/journaling/journaling_processes.h"

#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::journaling {
namespace {

using Kind = JournalEntry::Kind;

Error notStarted(std::string_view executable, std::string_view why) {
  return Error(ErrorCode::Refused, "launch", std::string(executable),
               format("A journaled run does not start “%@”: %@", executable, why));
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> JournalingProcesses::launch(
    std::string_view executable, const std::vector<std::string>& arguments,
    const LaunchOptions& options) {
  // Without a user id in the options, the current user counts. An id that has no user record is
  // passed on as digits, so 501 becomes "501".
  const std::uint32_t userId = options.userId.value_or(real_.currentUserId());
  const auto user = journal_.users().userWithId(userId);
  const ChildChange change = ChildChangeOf(executable, arguments,
                                           user ? user->name : std::to_string(userId),
                                           journal_.users());
  // This must come before the launch: a run stopped between the two then leaves an entry for a
  // change not made, not a change without an entry.
  QUIL_RETURN_IF_ERROR(journal(change, executable));
  return real_.launch(executable, arguments, options);
}

Result<std::unique_ptr<ChildProcess>> JournalingProcesses::launchSatisfying(
    std::string_view executable, const std::vector<std::string>&, const CodeRequirement&,
    const LaunchOptions&) {
  return notStarted(executable, "what the maker’s program changes could not be kept.");
}

Status JournalingProcesses::journal(const ChildChange& change, std::string_view executable) {
  switch (change.kind) {
    case ChildChange::Kind::None:
      return Status::success();
    case ChildChange::Kind::Receipts:
      return keepReceipts(change);
    case ChildChange::Kind::Preferences:
      return keepPreferences(change);
    case ChildChange::Kind::Owners:
      return journalOwners(change, executable);
    // There is no file to copy here: the bundle's path is all the entry records.
    case ChildChange::Kind::Registration: {
      JournalEntry dropped{Kind::Registration};
      dropped.path = change.bundle;
      QUIL_RETURN_IF_ERROR(journal_.append(std::move(dropped)));
      return Status::success();
    }
    // Leaves the switch for the refusal below, so an unclassified command is never started.
    case ChildChange::Kind::Unknown:
      break;
  }
  return notStarted(executable, "what it would change could not be told.");
}

Status JournalingProcesses::keepReceipts(const ChildChange& change) {
  auto receipts = ReceiptFilesMatching(journal_.realFiles(), change.volume, change.pattern);
  if (!receipts) return notStarted("/usr/sbin/pkgutil", receipts.error().localizedDescription());
  // No matching receipt means nothing to keep, and the child may start; one failed copy stops the
  // launch.
  for (const std::string& receipt : *receipts)
    QUIL_RETURN_IF_ERROR(journal_.keepCopy(receipt, JournalEntry{Kind::Receipt}));
  return Status::success();
}

Status JournalingProcesses::keepPreferences(const ChildChange& change) {
  JournalEntry edited{Kind::Preferences};
  edited.key = change.key;
  edited.user = change.user;
  const auto item = journal_.realFiles().attributes(change.file);
  if (!item) {
    // Only NotFound shows there is nothing to lose. After any other error a file may still be
    // there, so the child is refused.
    if (item.error().code() != ErrorCode::NotFound)
      return notStarted("/usr/bin/defaults", item.error().localizedDescription());
    // With no file to copy, the entry is appended directly and needs its path set here.
    edited.path = change.file;
    QUIL_RETURN_IF_ERROR(journal_.append(std::move(edited)));
    return Status::success();
  }
  // The tool would edit what a link points to, which cannot be told here.
  if (item->type != files::FileType::Regular)
    return notStarted("/usr/bin/defaults", format("“%@” is not a file.", change.file));
  QUIL_RETURN_IF_ERROR(journal_.keepCopy(change.file, std::move(edited)));
  return Status::success();
}

Status JournalingProcesses::journalOwners(const ChildChange& change, std::string_view executable) {
  for (const std::string& item : change.paths) {
    auto before = journal_.stateOf(item);
    // Without an item there the child fails on it, as it would.
    if (!before) continue;
    // The state read is the link's own, but the child would change the link's target, which the
    // entry would not describe. When links are not followed, the link is journaled like any other
    // item.
    if (change.followsLinks && before->type == files::FileType::SymbolicLink)
      return notStarted(executable, format("it would follow the link “%@”.", item));
    JournalEntry given{Kind::Owner};
    given.path = item;
    given.before = *before;
    QUIL_RETURN_IF_ERROR(journal_.append(std::move(given)));
  }
  return Status::success();
}

}  // namespace platform::journaling
