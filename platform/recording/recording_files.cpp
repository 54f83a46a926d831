/*
 * Answers file requests as though the steps asked for so far had been made, while those steps are
 * recorded instead. The overlay is asked first: a path is gone, made by the run, or to be read
 * from the real file system, perhaps at another path when it lies in a copy or a move. A changing
 * method checks its preconditions against that view, records the step with the presence the item
 * has at that moment, and then updates the overlay; this order lets later calls see the result.
 * Paths closed to this process are recorded as refused reads.
 */
#include "platform/recording/recording_files.h"

#include <algorithm>
#include <memory>

#include "platform/forwarding_opened_folder.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "platform/utf8.h"

namespace platform::recording {
namespace {

using files::FileType;
using Lookup = FileOverlay::Lookup;

// As deep as the real walk goes.
constexpr int kMaximumWalkDepth = 128;
// The mode mkstemp() gives its files: the owner reads and writes, nobody else does anything.
constexpr std::uint32_t kUniqueFileMode = 0600;

// Takes the place of a file's stream: a write succeeds and its bytes vanish, so they reach neither
// the disk nor the contents the overlay holds for that path.
class DiscardingStream final : public files::OutputStream {
 public:
  explicit DiscardingStream(bool standardOutput) : standardOutput_(standardOutput) {}
  Status write(std::string_view) override { return Status::success(); }
  Status close() override { return Status::success(); }
  bool isStandardOutput() const override { return standardOutput_; }

 private:
  const bool standardOutput_;
};

Error notFound(std::string_view operation, std::string_view path) {
  return Error(ErrorCode::NotFound, std::string(operation), std::string(path),
               format("The file “%@” doesn’t exist.", path::lastComponent(path)));
}

Error alreadyThere(std::string_view operation, std::string_view path) {
  return Error(ErrorCode::AlreadyExists, std::string(operation), std::string(path),
               format("An item named “%@” already exists.", path::lastComponent(path)));
}

// An id without an account is shown as its number, so 4242 gives "4242" and callers need not
// handle a missing name.
std::string nameOf(UserDatabase& users, std::uint32_t userId) {
  const auto user = users.userWithId(userId);
  return user ? user->name : std::to_string(userId);
}

std::string groupNameOf(UserDatabase& users, std::uint32_t groupId) {
  return users.groupNameWithId(groupId).value_or(std::to_string(groupId));
}

std::string joined(const std::string& relative, const std::string& name) {
  return relative.empty() ? name : relative + "/" + name;
}

// The real folder, opened as the run would open it; what it would install
// is recorded instead.
class RecordingOpenedFolder final : public files::ForwardingOpenedFolder {
 public:
  RecordingOpenedFolder(RecordingFileSystem& files, std::unique_ptr<files::OpenedFolder> real)
      : ForwardingOpenedFolder(std::move(real)), files_(files) {}

  // `relativePath` counts from the opened folder, so the two are joined before recording:
  // "Contents/tool" in "/A.app" is recorded with the source "/A.app/Contents/tool".
  Status installCopy(std::string_view relativePath, std::string_view to) override {
    return files_.recordInstall(path::appendingComponent(path(), relativePath), to);
  }

 private:
  // Not owned: the file system that opened the folder must outlive it.
  RecordingFileSystem& files_;
};

}  // namespace

// Sets who owns the items made from here on; those already in the overlay keep the ids they were
// given. A user id without an account gets group 0.
void RecordingFileSystem::actAs(std::uint32_t userId) {
  actingUserId_ = userId;
  const auto user = users_.userWithId(userId);
  actingGroupId_ = user ? user->gid : 0;
}

FileOverlay::MadeItem RecordingFileSystem::madeItem(FileType type, std::uint32_t permissions,
                                                    std::string contents) const {
  return {type, permissions, actingUserId_, actingGroupId_, std::move(contents)};
}

// The names are looked up from the ids on each call, the size is that of the contents the overlay
// holds, and the link count is 1 because a made item has a single path.
files::FileAttributes RecordingFileSystem::attributesOfMade(const FileOverlay::MadeItem& item) {
  return {item.type,
          item.ownerId,
          item.groupId,
          nameOf(users_, item.ownerId),
          groupNameOf(users_, item.groupId),
          item.permissions,
          item.contents.size(),
          1};
}

// Returns whether the error is a refusal, also when the path was noted before: the set limits each
// path to one RefusedRead record, however often the run looks at it, and does not affect the
// answer. Other errors leave no trace.
bool RecordingFileSystem::noteRefusal(const Error& error, std::string_view path) {
  if (error.code() != ErrorCode::PermissionDenied) return false;
  if (refusedReads_.insert(std::string(path)).second)
    record({.kind = RecordedChange::Kind::RefusedRead,
            .path = std::string(path),
            .presence = Presence::Unreadable});
  return true;
}

// Tells "not there" from "not allowed to look". A false from existsNoFollow() alone does not
// settle it, so attributes() is asked for the error behind it. This is a query with a side effect:
// a refusal is recorded the first time it is met.
bool RecordingFileSystem::isRefused(std::string_view path) {
  if (real_.existsNoFollow(path)) return false;
  const auto item = real_.attributes(path);
  return !item && noteRefusal(item.error(), path);
}

Presence RecordingFileSystem::presenceOf(std::string_view path) {
  const Lookup item = overlay_.find(path);
  switch (item.state) {
    case Lookup::State::Gone:
      return Presence::Missing;
    case Lookup::State::Made:
      return Presence::MadeByRun;
    case Lookup::State::Real:
      break;
  }
  // The link itself is tested, not its target, so a symbolic link that leads nowhere is still
  // present. An item found through a recorded copy or move exists on the real file system only at
  // its source, hence MadeByRun for the path asked about.
  if (real_.existsNoFollow(item.realPath))
    return item.copied ? Presence::MadeByRun : Presence::Present;
  return isRefused(item.realPath) ? Presence::Unreadable : Presence::Missing;
}

Status RecordingFileSystem::recordRemoval(RecordedChange::Kind kind, std::string_view path) {
  // Taken before markGone(), after which the item would look missing. The request is recorded even
  // when there is nothing to remove, with Missing as its presence, and the caller then gets
  // NotFound. An unreadable item counts as removed.
  const Presence presence = presenceOf(path);
  record({.kind = kind, .path = std::string(path), .presence = presence});
  if (presence == Presence::Missing) return notFound("remove", path);
  overlay_.markGone(path);
  return Status::success();
}

// Puts an item into the overlay without recording a change, for one that is taken to appear by
// other means. The folders missing above it are made too, with mode 0755: for "/a/b/c" with only
// "/a" there, "/a/b" is added first and then "/a/b/c".
void RecordingFileSystem::assumeMade(std::string_view path, FileType type,
                                     std::uint32_t permissions) {
  std::vector<std::string> missingFolders;
  for (std::string folder = path::deletingLastComponent(FileOverlay::normalized(path));
       folder != "/" && !folder.empty() && !isDirectory(folder);
       folder = path::deletingLastComponent(folder))
    missingFolders.push_back(folder);
  for (auto folder = missingFolders.rbegin(); folder != missingFolders.rend(); ++folder)
    overlay_.markMade(*folder, madeItem(FileType::Directory, 0755));
  overlay_.markMade(path, madeItem(type, permissions));
}

bool RecordingFileSystem::exists(std::string_view path) {
  const Lookup item = overlay_.find(path);
  if (item.state != Lookup::State::Real) return item.state == Lookup::State::Made;
  // An item that this process may not look at counts as existing, so that a step that needs it is
  // still recorded. isDirectory() makes no such allowance, which is why its callers below ask
  // isRefused() as well.
  return real_.exists(item.realPath) || isRefused(item.realPath);
}

bool RecordingFileSystem::isDirectory(std::string_view path) {
  const Lookup item = overlay_.find(path);
  if (item.state != Lookup::State::Real)
    return item.state == Lookup::State::Made && item.made.type == FileType::Directory;
  return real_.isDirectory(item.realPath);
}

bool RecordingFileSystem::existsNoFollow(std::string_view path) {
  const Lookup item = overlay_.find(path);
  if (item.state != Lookup::State::Real) return item.state == Lookup::State::Made;
  return real_.existsNoFollow(item.realPath) || isRefused(item.realPath);
}

Result<files::FileAttributes> RecordingFileSystem::attributes(std::string_view path) {
  const Lookup item = overlay_.find(path);
  if (item.state == Lookup::State::Gone) return notFound("get attributes", path);
  if (item.state == Lookup::State::Made) return attributesOfMade(item.made);
  auto real = noted(real_.attributes(item.realPath), item.realPath);
  if (!real) return real;
  files::FileAttributes attributes = std::move(real).value();
  // The overlay holds only what recorded steps gave, so each value is laid over the real one
  // separately. An id and its name change together, or the attributes would contradict themselves.
  if (item.ownerId) {
    attributes.ownerId = *item.ownerId;
    attributes.ownerName = nameOf(users_, *item.ownerId);
  }
  if (item.groupId) {
    attributes.groupId = *item.groupId;
    attributes.groupName = groupNameOf(users_, *item.groupId);
  }
  if (item.permissions) attributes.permissions = *item.permissions;
  // A copy is a file of its own.
  if (item.copied && attributes.type != FileType::Directory) attributes.linkCount = 1;
  return attributes;
}

Status RecordingFileSystem::removeItem(std::string_view path) {
  return recordRemoval(RecordedChange::Kind::Remove, path);
}

Status RecordingFileSystem::copyItem(std::string_view from, std::string_view to) {
  // This test asks about the target of a link, where moveItem() asks about the link itself: a copy
  // needs something to read, a move only an entry to rename. The copy belongs to the acting user,
  // as a file that user creates would.
  if (!exists(from)) return notFound("copy", from);
  return recordCopy("copy", from, to, FileOverlay::Owner{actingUserId_, actingGroupId_});
}

Status RecordingFileSystem::recordCopy(std::string_view operation, std::string_view from,
                                       std::string_view to, FileOverlay::Owner owner) {
  // Nothing is replaced: any item at `to`, even a link that leads nowhere, ends the copy before it
  // is recorded.
  if (existsNoFollow(to)) return alreadyThere(operation, to);
  const std::string folder = path::deletingLastComponent(to);
  // A parent folder that is closed to this process passes, since a run with more rights may find
  // it there; one known to be missing does not.
  if (!isDirectory(folder) && !isRefused(folder)) return notFound(operation, folder);
  record({.kind = RecordedChange::Kind::Copy,
          .path = std::string(to),
          .presence = presenceOf(from),
          .source = std::string(from)});
  overlay_.copy(from, to, owner);
  return Status::success();
}

Status RecordingFileSystem::recordInstall(std::string_view from, std::string_view to) {
  if (!existsNoFollow(from)) return notFound("install", from);
  // An installed copy belongs to user 0 and group 0 whoever the acting user is, unlike one made by
  // copyItem().
  return recordCopy("install", from, to, FileOverlay::Owner{0, 0});
}

Result<std::unique_ptr<files::OpenedFolder>> RecordingFileSystem::openFolder(
    std::string_view path) {
  const Lookup item = overlay_.find(path);
  if (item.state == Lookup::State::Gone) return notFound("open folder", path);
  // A made folder has no counterpart on disk whose descriptor could be opened, so this is an error
  // of its own rather than NotFound.
  if (item.state == Lookup::State::Made)
    return Error(ErrorCode::Unsupported, "open folder", std::string(path),
                 format("“%@” is only made by the run.", path::lastComponent(path)));
  auto real = noted(real_.openFolder(item.realPath), item.realPath);
  if (!real) return real.error();
  // The wrapper keeps a reference to this object, so that an install from the folder lands in the
  // same record and overlay as the other steps.
  return std::unique_ptr<files::OpenedFolder>(
      std::make_unique<RecordingOpenedFolder>(*this, std::move(real).value()));
}

Status RecordingFileSystem::moveItem(std::string_view from, std::string_view to) {
  if (!existsNoFollow(from)) return notFound("move", from);
  if (existsNoFollow(to)) return alreadyThere("move", to);
  const std::string folder = path::deletingLastComponent(to);
  if (!isDirectory(folder) && !isRefused(folder)) return notFound("move", folder);
  // Recorded before the overlay moves the item: afterwards presenceOf(from) would no longer find
  // it at its old path.
  record({.kind = RecordedChange::Kind::Move,
          .path = std::string(to),
          .presence = presenceOf(from),
          .source = std::string(from)});
  overlay_.move(from, to);
  return Status::success();
}

Status RecordingFileSystem::createDirectories(std::string_view path, std::uint32_t mode) {
  std::vector<std::string> missing;
  for (std::string folder = FileOverlay::normalized(path); folder != "/" && !folder.empty();
       folder = path::deletingLastComponent(folder)) {
    // Walks upwards until a folder is found. With only "/a" there, "/a/b/c" leaves "/a/b/c" and
    // "/a/b" in `missing`, deepest first.
    if (isDirectory(folder)) break;
    const Presence presence = presenceOf(folder);
    // What is on the way cannot be seen: the run finds out.
    if (presence == Presence::Unreadable) break;
    // Something is there that is not a folder, such as a file in the middle of the path. The call
    // ends before any folder is recorded or made.
    if (presence != Presence::Missing) return alreadyThere("create folder", folder);
    missing.push_back(folder);
  }
  if (missing.empty()) return Status::success();
  // One record covers the whole chain and names the deepest folder, while the overlay gets each
  // missing folder, outermost first, with the same mode. When nothing is missing, no change is
  // recorded.
  record({.kind = RecordedChange::Kind::CreateFolder,
          .path = missing.front(),
          .presence = Presence::Missing,
          .mode = mode});
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
    overlay_.markMade(*folder, madeItem(FileType::Directory, mode));
  return Status::success();
}

Status RecordingFileSystem::setPermissions(std::string_view path, std::uint32_t mode) {
  const Presence presence = presenceOf(path);
  // Only a missing item fails. An unreadable one is recorded and given the mode in the overlay,
  // since this process cannot tell how the step would end.
  if (presence == Presence::Missing) return notFound("set permissions", path);
  record({.kind = RecordedChange::Kind::SetPermissions,
          .path = std::string(path),
          .presence = presence,
          .mode = mode});
  overlay_.setPermissions(path, mode);
  return Status::success();
}

Status RecordingFileSystem::setOwner(std::string_view path, std::string_view userName,
                                     std::string_view groupName) {
  const auto user = users_.userNamed(userName);
  const auto group = users_.groupIdNamed(groupName);
  // Both names must be known on this machine; otherwise the step fails here and leaves no record.
  if (!user || !group) {
    return Error(ErrorCode::InvalidArgument, "set owner", std::string(path),
                 format("There is no user “%@” or no group “%@”.", userName, groupName));
  }
  return setOwnerIds(path, user->uid, *group);
}

Status RecordingFileSystem::setOwnerIds(std::string_view path, std::uint32_t ownerId,
                                        std::uint32_t groupId) {
  const Presence presence = presenceOf(path);
  if (presence == Presence::Missing) return notFound("set owner", path);
  // The record carries the ids and also their names as text. An id without a name appears as its
  // number, so the text can read "4242:staff".
  record({.kind = RecordedChange::Kind::SetOwner,
          .path = std::string(path),
          .presence = presence,
          .userId = ownerId,
          .groupId = groupId,
          .text = nameOf(users_, ownerId) + ":" + groupNameOf(users_, groupId)});
  overlay_.setOwner(path, {ownerId, groupId});
  return Status::success();
}

Result<std::vector<std::string>> RecordingFileSystem::listDirectory(std::string_view path) {
  const Lookup item = overlay_.find(path);
  std::vector<std::string> names;
  switch (item.state) {
    case Lookup::State::Gone:
      return notFound("list folder", path);
    case Lookup::State::Made:
      if (item.made.type != FileType::Directory)
        return Error(ErrorCode::NotADirectory, "list folder", std::string(path),
                     format("“%@” is not a folder.", path::lastComponent(path)));
      break;
    case Lookup::State::Real: {
      auto real = noted(real_.listDirectory(item.realPath), item.realPath);
      if (!real) return real;
      names = std::move(real).value();
      break;
    }
  }
  // The binary search relies on `names` being sorted, and inserting at the place it finds keeps it
  // so. With "a" and "c" on disk, "b" added and "c" removed, the result is "a" and "b". A file
  // that was replaced is both added and listed, and must not appear twice.
  for (const auto& [name, added] : overlay_.childChanges(path)) {
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    const bool listed = at != names.end() && *at == name;
    if (added && !listed) names.insert(at, name);
    if (!added && listed) names.erase(at);
  }
  return names;
}

Result<std::vector<files::WalkEntry>> RecordingFileSystem::walk(std::string_view path) {
  const Lookup item = overlay_.find(path);
  // With no recorded change below, the real walk gives the same answer in one call. Otherwise the
  // tree is put together folder by folder, as the real walk would miss what was added and still
  // show what was removed.
  if (item.state == Lookup::State::Real && !overlay_.changesBelow(path))
    return noted(real_.walk(item.realPath), item.realPath);
  std::vector<files::WalkEntry> entries;
  QUIL_RETURN_IF_ERROR(walkInto(FileOverlay::normalized(path), "", 0, entries));
  return entries;
}

Status RecordingFileSystem::walkInto(const std::string& folder, const std::string& relative,
                                     int depth, std::vector<files::WalkEntry>& entries) {
  // The folder asked for has depth 0, so 127 is the last depth that is listed. Unlike a folder
  // that cannot be listed, this error ends the whole walk.
  if (depth >= kMaximumWalkDepth)
    return Error(ErrorCode::TooDeep, "walk", folder,
                 format("“%@” is nested too deeply to walk.", path::lastComponent(folder)));
  auto names = listDirectory(folder);
  // A folder below the walked one that cannot be listed is left out.
  if (!names) return depth == 0 ? Status(names.error()) : Status::success();
  for (const std::string& name : *names) {
    const std::string child = path::appendingComponent(folder, name);
    const auto item = attributes(child);
    // An item whose attributes cannot be had is still listed, as Other, and not entered.
    const FileType type = item ? item->type : FileType::Other;
    entries.push_back({joined(relative, name), type});
    if (type != FileType::Directory) continue;
    const Lookup inner = overlay_.find(child);
    // The rest of this branch is as the disk has it, so the real walk takes over. Its paths count
    // from `child` and get the way down to it in front: "c/d" found below "a/b" becomes "a/b/c/d".
    // If that walk fails, the folder itself stays in the list without its contents.
    if (inner.state == Lookup::State::Real && !overlay_.changesBelow(child)) {
      const auto below = noted(real_.walk(inner.realPath), inner.realPath);
      if (!below) continue;
      for (const files::WalkEntry& entry : *below)
        entries.push_back({joined(joined(relative, name), entry.relativePath), entry.type});
      continue;
    }
    QUIL_RETURN_IF_ERROR(walkInto(child, joined(relative, name), depth + 1, entries));
  }
  return Status::success();
}

Result<std::vector<std::uint8_t>> RecordingFileSystem::readBytes(std::string_view path,
                                                                 std::uint64_t maximumSize) {
  const Lookup item = overlay_.find(path);
  if (item.state == Lookup::State::Real)
    return noted(real_.readBytes(item.realPath, maximumSize), item.realPath);
  // Reached for paths that are gone as well as made: readText() has the answer for both.
  QUIL_ASSIGN_OR_RETURN(text, readText(path, maximumSize));
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

Result<std::string> RecordingFileSystem::readText(std::string_view path,
                                                  std::uint64_t maximumSize) {
  const Lookup item = overlay_.find(path);
  switch (item.state) {
    case Lookup::State::Real:
      return noted(real_.readText(item.realPath, maximumSize), item.realPath);
    case Lookup::State::Gone:
      return notFound("read", path);
    case Lookup::State::Made:
      break;
  }
  if (item.made.type != FileType::Regular)
    return Error(ErrorCode::IsADirectory, "read", std::string(path),
                 format("“%@” is a folder.", path::lastComponent(path)));
  if (item.made.contents.size() > maximumSize)
    return Error(ErrorCode::TooLarge, "read", std::string(path),
                 format("“%@” is too large to read.", path::lastComponent(path)));
  if (!isValidUtf8(item.made.contents))
    return Error(ErrorCode::InvalidFormat, "read", std::string(path),
                 format("“%@” is not UTF-8 text.", path::lastComponent(path)));
  return item.made.contents;
}

Result<std::string> RecordingFileSystem::readRegularFileText(std::string_view path,
                                                             std::uint64_t maximumSize) {
  const Lookup item = overlay_.find(path);
  if (item.state == Lookup::State::Real)
    return noted(real_.readRegularFileText(item.realPath, maximumSize), item.realPath);
  // No separate test for a regular file is needed here: a made item is a regular file or a folder,
  // and readText() turns the folder away.
  return readText(path, maximumSize);
}

Status RecordingFileSystem::writeAtomically(std::string_view path, std::string_view bytes,
                                            std::uint32_t mode) {
  const std::string folder = path::deletingLastComponent(path);
  if (!isDirectory(folder) && !isRefused(folder)) return notFound("write", folder);
  record({.kind = RecordedChange::Kind::Write,
          .path = std::string(path),
          .presence = presenceOf(path),
          .mode = mode});
  // The bytes are kept so that a later read in the same run returns what was written. The new item
  // replaces whatever stood at the path, with the acting user as its owner.
  overlay_.markMade(path, madeItem(FileType::Regular, mode, std::string(bytes)));
  return Status::success();
}

Status RecordingFileSystem::writeNewFile(std::string_view path, std::string_view bytes,
                                         std::uint32_t mode) {
  // The test comes before writeAtomically(), which would take the path over without complaint.
  if (existsNoFollow(path)) return alreadyThere("write", path);
  return writeAtomically(path, bytes, mode);
}

Result<files::AppendedFile> RecordingFileSystem::openForAppending(std::string_view path,
                                                                  std::uint32_t mode) {
  // A missing file is made empty through writeAtomically(), which also records the write, and the
  // attributes returned are those of that new file: size 0, owned by the acting user.
  if (presenceOf(path) == Presence::Missing) {
    QUIL_RETURN_IF_ERROR(writeAtomically(path, "", mode));
    return files::AppendedFile{std::make_unique<DiscardingStream>(false),
                               attributesOfMade(madeItem(FileType::Regular, mode))};
  }
  // For an item that is there, its attributes must be readable and its type regular before the
  // write is recorded; a failure here leaves no Write record.
  QUIL_ASSIGN_OR_RETURN(item, attributes(path));
  if (item.type != FileType::Regular)
    return Error(ErrorCode::Refused, "open for appending", std::string(path),
                 format("“%@” is not a regular file.", path::lastComponent(path)));
  record({.kind = RecordedChange::Kind::Write,
          .path = std::string(path),
          .presence = presenceOf(path),
          .mode = mode});
  return files::AppendedFile{std::make_unique<DiscardingStream>(false), std::move(item)};
}

files::OutputStream& RecordingFileSystem::standardOutput() {
  // Shared by all instances and alive until the program ends, so the reference returned stays
  // valid. It still reports itself as standard output.
  static DiscardingStream discarded(true);
  return discarded;
}

Result<files::UniqueFile> RecordingFileSystem::createUniqueFile(std::string_view pathTemplate,
                                                                int) {
  // Its random name is the run's to choose; the template stands for it.
  const std::string path(pathTemplate);
  QUIL_RETURN_IF_ERROR(writeNewFile(path, "", kUniqueFileMode));
  return files::UniqueFile{path, std::make_unique<DiscardingStream>(false)};
}

std::string RecordingFileSystem::temporaryDirectory() { return real_.temporaryDirectory(); }

Result<std::string> RecordingFileSystem::localApplicationSupportDirectory(bool create) {
  // Asked with false so that the real file system creates nothing. A folder that has to be made
  // goes through createDirectories() and so ends up in the record like any other.
  QUIL_ASSIGN_OR_RETURN(folder, real_.localApplicationSupportDirectory(false));
  if (create) QUIL_RETURN_IF_ERROR(createDirectories(folder, 0755));
  return folder;
}

}  // namespace platform::recording
