#include "platform/journaling/journaling_files.h"

#include <deque>

#include "platform/forwarding_opened_folder.h"
#include "platform/path.h"

namespace platform::journaling {
namespace {

using Kind = JournalEntry::Kind;

}  // namespace

Result<std::uint64_t> JournalingFileSystem::journalMade(std::string_view path,
                                                        std::string_view source) {
  JournalEntry made{Kind::Made};
  made.path = std::string(path);
  made.source = std::string(source);
  return journal_.append(std::move(made));
}

Result<std::uint64_t> JournalingFileSystem::journalReplaced(std::string_view path) {
  JournalEntry replaced{Kind::Replaced};
  if (!journal_.isLog(path)) return journal_.keepCopy(path, std::move(replaced));
  replaced.path = std::string(path);
  return journal_.append(std::move(replaced));
}

Status JournalingFileSystem::removeItem(std::string_view path) {
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(path, "remove"));
  // Nothing there: the removal fails as it would.
  if (!real_.existsNoFollow(path)) return real_.removeItem(path);
  return journal_.takeAway(path);
}

Status JournalingFileSystem::copyItem(std::string_view from, std::string_view to) {
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(to, "copy"));
  // A copy never replaces: with something there it fails as it would.
  if (real_.existsNoFollow(to)) return real_.copyItem(from, to);
  QUIL_ASSIGN_OR_RETURN(sequence, journalMade(to, from));
  Status copied = real_.copyItem(from, to);
  if (copied) static_cast<void>(journal_.settle(sequence, to));
  return copied;
}

namespace {

// The real folder, read as it stands; what it installs goes through the
// journal.
class JournalingOpenedFolder final : public files::ForwardingOpenedFolder {
 public:
  JournalingOpenedFolder(JournalingFileSystem& files, std::unique_ptr<files::OpenedFolder> real)
      : ForwardingOpenedFolder(std::move(real)), files_(files) {}

  Status installCopy(std::string_view relativePath, std::string_view to) override {
    return files_.installFrom(real(), relativePath, to);
  }

 private:
  JournalingFileSystem& files_;
};

}  // namespace

Result<std::unique_ptr<files::OpenedFolder>> JournalingFileSystem::openFolder(
    std::string_view path) {
  QUIL_ASSIGN_OR_RETURN(real, real_.openFolder(path));
  return std::unique_ptr<files::OpenedFolder>(
      std::make_unique<JournalingOpenedFolder>(*this, std::move(real)));
}

Status JournalingFileSystem::installFrom(files::OpenedFolder& folder,
                                         std::string_view relativePath, std::string_view to) {
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(to, "install"));
  // An install never replaces: with something there it fails as it would.
  if (real_.existsNoFollow(to)) return folder.installCopy(relativePath, to);
  const std::string source = path::appendingComponent(folder.path(), relativePath);
  QUIL_ASSIGN_OR_RETURN(sequence, journalMade(to, source));
  Status installed = folder.installCopy(relativePath, to);
  if (installed) static_cast<void>(journal_.settle(sequence, to));
  return installed;
}

Status JournalingFileSystem::moveItem(std::string_view from, std::string_view to) {
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(from, "move"));
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(to, "move"));
  if (!real_.existsNoFollow(from) || real_.existsNoFollow(to)) return real_.moveItem(from, to);
  QUIL_ASSIGN_OR_RETURN(before, journal_.stateOf(from));
  JournalEntry relocated{Kind::Relocated};
  relocated.path = std::string(to);
  relocated.source = std::string(from);
  relocated.before = before;
  QUIL_ASSIGN_OR_RETURN(sequence, journal_.append(std::move(relocated)));
  Status moved = real_.moveItem(from, to);
  if (moved) static_cast<void>(journal_.settle(sequence, to));
  return moved;
}

Status JournalingFileSystem::createDirectories(std::string_view path, std::uint32_t mode) {
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(path, "create folder"));
  std::deque<std::string> missing;
  for (std::string folder(path::withoutTrailingSlashes(path));
       folder.size() > 1 && !real_.existsNoFollow(folder);
       folder = path::deletingLastComponent(folder))
    missing.push_front(folder);
  std::vector<std::uint64_t> sequences;
  for (const std::string& folder : missing) {
    QUIL_ASSIGN_OR_RETURN(sequence, journalMade(folder));
    sequences.push_back(sequence);
  }
  Status made = real_.createDirectories(path, mode);
  for (std::size_t i = 0; i < missing.size(); ++i)
    if (real_.existsNoFollow(missing[i]))
      static_cast<void>(journal_.settle(sequences[i], missing[i]));
  return made;
}

Status JournalingFileSystem::journalAttribute(std::string_view path, JournalEntry::Kind kind,
                                              std::string_view operation) {
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(path, operation));
  // What cannot be looked at is not changed.
  QUIL_ASSIGN_OR_RETURN(before, journal_.stateOf(path));
  JournalEntry changed{kind};
  changed.path = std::string(path);
  changed.before = before;
  QUIL_RETURN_IF_ERROR(journal_.append(std::move(changed)));
  return Status::success();
}

Status JournalingFileSystem::setPermissions(std::string_view path, std::uint32_t mode) {
  QUIL_RETURN_IF_ERROR(journalAttribute(path, Kind::Mode, "set permissions"));
  return real_.setPermissions(path, mode);
}

Status JournalingFileSystem::setOwner(std::string_view path, std::string_view userName,
                                      std::string_view groupName) {
  QUIL_RETURN_IF_ERROR(journalAttribute(path, Kind::Owner, "set owner"));
  return real_.setOwner(path, userName, groupName);
}

Status JournalingFileSystem::setOwnerIds(std::string_view path, std::uint32_t ownerId,
                                         std::uint32_t groupId) {
  QUIL_RETURN_IF_ERROR(journalAttribute(path, Kind::Owner, "set owner"));
  return real_.setOwnerIds(path, ownerId, groupId);
}

Status JournalingFileSystem::writeAtomically(std::string_view path, std::string_view bytes,
                                             std::uint32_t mode) {
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(path, "write"));
  const auto there = real_.attributes(path);
  // A folder is not written over: the write fails as it would.
  if (there && there->type == files::FileType::Directory)
    return real_.writeAtomically(path, bytes, mode);
  auto sequence = there ? journalReplaced(path) : journalMade(path);
  if (!sequence) return sequence.error();
  Status written = real_.writeAtomically(path, bytes, mode);
  if (written) static_cast<void>(journal_.settle(*sequence, path));
  return written;
}

Status JournalingFileSystem::writeNewFile(std::string_view path, std::string_view bytes,
                                          std::uint32_t mode) {
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(path, "write"));
  if (real_.existsNoFollow(path)) return real_.writeNewFile(path, bytes, mode);
  QUIL_ASSIGN_OR_RETURN(sequence, journalMade(path));
  Status written = real_.writeNewFile(path, bytes, mode);
  if (written) static_cast<void>(journal_.settle(sequence, path));
  return written;
}

Result<files::AppendedFile> JournalingFileSystem::openForAppending(std::string_view path,
                                                                   std::uint32_t mode) {
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(path, "open for appending"));
  const auto there = real_.attributes(path);
  // Only a regular file is appended to; anything else is refused as it would be.
  if (there && there->type != files::FileType::Regular) return real_.openForAppending(path, mode);
  auto sequence = there ? journalReplaced(path) : journalMade(path);
  if (!sequence) return sequence.error();
  auto opened = real_.openForAppending(path, mode);
  // Nothing is written yet: without the journal's word on which file it is,
  // nothing will be.
  if (opened) QUIL_RETURN_IF_ERROR(journal_.settle(*sequence, path));
  return opened;
}

Result<files::UniqueFile> JournalingFileSystem::createUniqueFile(std::string_view pathTemplate,
                                                                 int suffixLength) {
  QUIL_RETURN_IF_ERROR(journal_.checkOutsideQuarantine(pathTemplate, "create file"));
  // Its name is known only once it is made: a fresh file that nobody had,
  // journaled at once, and taken back when the journal cannot say so.
  QUIL_ASSIGN_OR_RETURN(created, real_.createUniqueFile(pathTemplate, suffixLength));
  auto sequence = journalMade(created.path);
  Status settled = sequence ? journal_.settle(*sequence, created.path) : Status(sequence.error());
  if (!settled) {
    static_cast<void>(created.stream->close());
    static_cast<void>(real_.removeItem(created.path));
    return settled.error();
  }
  return created;
}

Result<std::string> JournalingFileSystem::localApplicationSupportDirectory(bool create) {
  QUIL_ASSIGN_OR_RETURN(folder, real_.localApplicationSupportDirectory(false));
  if (create && !real_.isDirectory(folder)) QUIL_RETURN_IF_ERROR(createDirectories(folder, 0755));
  return folder;
}

}  // namespace platform::journaling
