/*
 * Decides whether a user may hold a right, and keeps granted authorizations as files in a folder
 * that must belong to the machine's owner and be closed to everybody else. Granting writes a
 * record under a random form; checking and destroying turn that form back into the record's path
 * and compare the process presented with the one recorded. Nothing is kept in memory between
 * calls, so the folder is the only shared state. Recording does not consult the rule of the right,
 * so a caller has to get a success from statusOfRight before it calls recordAuthorization.
 */
#include "platform/hosted/authorization_grants.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/hosted/conventions/authorization_records.h"
#include "platform/hosted/conventions/authorization_rules.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/conventions/user_database.h"
#include "platform/hosted/machine_root.h"
#include "platform/linux/process_start.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

using conventions::AuthorizationRecord;
using conventions::AuthorizationRule;
using conventions::kAuthorizationsFolder;

constexpr std::string_view kAdministratorsGroup = "admin";

Error refused(std::string description) {
  return Error(ErrorCode::Refused, "check authorization", std::string(kAuthorizationsFolder),
               std::move(description));
}

// Membership shows in two places: the group id in the user's own entry, and the member names in
// the group file. The first is tried before the file is read. An unknown user, a missing group or
// an unreadable file counts as no administrator.
bool isAdministrator(FileSystem& files, UserDatabase& users, std::uint32_t userId) {
  const auto user = users.userWithId(userId);
  const auto adminId = users.groupIdNamed(kAdministratorsGroup);
  if (!user || !adminId) return false;
  if (user->gid == *adminId) return true;
  const auto text =
      files.readRegularFileText(conventions::kGroupPath, conventions::kMaximumUserDatabaseSize);
  if (!text) return false;
  for (const auto& group : conventions::parseGroup(*text)) {
    if (group.name != kAdministratorsGroup) continue;
    // The first entry with the group's name decides; a later entry of the same name is not looked
    // at.
    return std::find(group.members.begin(), group.members.end(), user->name) !=
           group.members.end();
  }
  return false;
}

std::int64_t secondsSince1970(const Clock& clock) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
}

// The folder holds records only its owner could have written: the machine's.
Status checkRecordsFolder(FileSystem& files, std::uint32_t machineOwner) {
  const auto folder = files.attributes(kAuthorizationsFolder);
  if (!folder) return folder.error();
  // The mask 077 covers the permissions of group and others: 0700 & 077 is 0 and passes, while
  // 0750 & 077 is 050 and is refused.
  if (folder->type != files::FileType::Directory || folder->ownerId != machineOwner ||
      (folder->permissions & 077) != 0)
    return refused("The authorizations’ folder is open to others.");
  return Status::success();
}

Result<AuthorizationRecord> readRecord(FileSystem& files, std::uint32_t machineOwner,
                                       const std::string& recordPath) {
  const auto item = files.attributes(recordPath);
  if (!item) return item.error();
  // Ownership is judged before the text is read, so a record that belongs to another user is never
  // parsed.
  if (item->ownerId != machineOwner) return refused("The authorization’s record is not root’s.");
  QUIL_ASSIGN_OR_RETURN(
      text, files.readRegularFileText(recordPath, conventions::kMaximumAuthorizationRecordSize));
  QUIL_ASSIGN_OR_RETURN(parsed, plist::parse(text));
  return conventions::authorizationRecordOf(parsed.value);
}

// Records of authorizations that have expired: a tool that ended without
// destroying its authorization leaves one.
void removeExpiredRecords(FileSystem& files, std::uint32_t machineOwner, std::int64_t now) {
  const auto names = files.listDirectory(kAuthorizationsFolder);
  if (!names) return;
  for (const std::string& name : *names) {
    const std::string recordPath = path::appendingComponent(kAuthorizationsFolder, name);
    const auto record = readRecord(files, machineOwner, recordPath);
    // A record that cannot be read, has another owner or does not parse goes the same way as an
    // expired one. A failed removal is ignored, because checkAuthorization tests the expiry
    // itself.
    if (!record || record->expires <= now) (void)files.removeItem(recordPath);
  }
}

AuthorizationExternalForm randomForm() {
  AuthorizationExternalForm form{};
  // The kernel's generator, which fills this little at once or not at all;
  // a form nobody can guess is the whole point, so none is made without it.
  static_assert(sizeof form <= 256);
  if (::getentropy(form.data(), form.size()) != 0) std::abort();
  return form;
}

}  // namespace

std::uint32_t machineOwnerOf(const MachineRoot& root) {
  auto folder = root.open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, "read machine root");
  // The owner is read from the opened descriptor, and user id 0 stands in when "/" cannot be
  // opened or examined.
  struct stat status;
  if (!folder || ::fstat(folder->get(), &status) != 0) return 0;
  return status.st_uid;
}

AuthorizationStatus statusOfRight(FileSystem& files, UserDatabase& users, std::string_view right,
                                  std::uint32_t userId, std::uint32_t machineOwner) {
  const auto rule = conventions::readRuleForRight(files, right);
  if (!rule) return kAuthorizationDenied;
  // Two layers are unwrapped here: a failed read was refused above, while a successful read that
  // found no rule is treated as Allow, which still lets only the privileged users through.
  switch (rule->value_or(AuthorizationRule::Allow)) {
    case AuthorizationRule::Allow:
      return userId == 0 || userId == machineOwner || isAdministrator(files, users, userId)
                 ? kAuthorizationSuccess
                 : kAuthorizationDenied;
    case AuthorizationRule::Deny:
      return kAuthorizationDenied;
    case AuthorizationRule::Cancel:
      return kAuthorizationCanceled;
  }
  // Reached only by a value outside the enumeration's cases, which is denied.
  return kAuthorizationDenied;
}

Result<AuthorizationExternalForm> recordAuthorization(FileSystem& files, const Clock& clock,
                                                      std::uint32_t machineOwner,
                                                      std::string_view right,
                                                      const AuthorizedProcess& process) {
  // Process ids are reused, so the start time is recorded with the id to tell this process from a
  // later one with the same number.
  const auto start = linuxos::processStartTime(process.processId);
  if (!start) {
    return Error(ErrorCode::NotFound, "grant authorization", std::string(kAuthorizationsFolder),
                 format("There is no process %@ to grant the right to.", process.processId));
  }
  if (!files.isDirectory(kAuthorizationsFolder))
    QUIL_RETURN_IF_ERROR(files.createDirectories(kAuthorizationsFolder, 0700));
  // Checked even when the folder was just created, and before the cleanup, so that nothing is
  // deleted or written in a folder that fails the test.
  QUIL_RETURN_IF_ERROR(checkRecordsFolder(files, machineOwner));
  const std::int64_t now = secondsSince1970(clock);
  removeExpiredRecords(files, machineOwner, now);

  // The expiry is in whole seconds: granted at 1000, the five minutes of kAuthorizationLifetime
  // give 1300, and the record is accepted up to 1299.
  const AuthorizationRecord record{
      std::string(right), process.userId, process.processId, *start,
      now + std::chrono::duration_cast<std::chrono::seconds>(kAuthorizationLifetime).count()};
  QUIL_ASSIGN_OR_RETURN(text, plist::serialize(conventions::authorizationRecordValue(record),
                                               plist::Format::Xml));
  const AuthorizationExternalForm form = randomForm();
  // The form is returned only once its record is written, so a caller never receives a form that
  // has nothing behind it.
  QUIL_RETURN_IF_ERROR(files.writeNewFile(conventions::authorizationRecordPath(form), text, 0600));
  return form;
}

Status removeAuthorization(FileSystem& files, std::uint32_t machineOwner,
                           const AuthorizationExternalForm& externalForm,
                           const AuthorizedProcess& process) {
  const std::string recordPath = conventions::authorizationRecordPath(externalForm);
  QUIL_ASSIGN_OR_RETURN(record, readRecord(files, machineOwner, recordPath));
  // A mismatch in either id leaves the record in place for the process it was granted to.
  if (record.processId != process.processId || record.userId != process.userId)
    return refused("The authorization was granted to another process.");
  return files.removeItem(recordPath);
}

Status checkAuthorization(FileSystem& files, const Clock& clock, std::uint32_t machineOwner,
                          const AuthorizationExternalForm& externalForm, std::string_view right,
                          const AuthorizedProcess& process) {
  // The folder comes first, since the checks on a record mean little if others could place files
  // beside it.
  QUIL_RETURN_IF_ERROR(checkRecordsFolder(files, machineOwner));
  const std::string recordPath = conventions::authorizationRecordPath(externalForm);
  if (!files.existsNoFollow(recordPath)) return refused("The authorization is not known.");
  QUIL_ASSIGN_OR_RETURN(record, readRecord(files, machineOwner, recordPath));
  if (record.right != right)
    return refused(format("The authorization holds “%@”, not “%@”.", record.right, right));
  if (record.expires <= secondsSince1970(clock)) return refused("The authorization has expired.");
  // The start time is looked up afresh. If the process has ended, the lookup is empty and differs
  // from the recorded value, so the check refuses; a new process with the same id but another
  // start tick is refused too.
  if (record.processId != process.processId || record.userId != process.userId ||
      linuxos::processStartTime(process.processId) != record.processStart)
    return refused(format("The authorization was granted to another process (%@ of user %@).",
                          record.processId, record.userId));
  return Status::success();
}

}  // namespace platform::hosted
