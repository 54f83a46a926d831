// The files service of a program whose changes are recorded instead of
// made. Reads go to the real file system through the overlay of what the
// recorded steps did, so that each step sees the machine as the steps
// before it would have left it. A look this process is refused is recorded
// once, and the item counts as existing, so that the step that acts on it
// is recorded too: a process with more rights decides.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/recording/file_overlay.h"
#include "platform/recording/recorded_change.h"
#include "platform/users.h"

namespace platform::recording {

class RecordingFileSystem final : public FileSystem {
 public:
  RecordingFileSystem(FileSystem& real, UserDatabase& users, ChangeRecorder& recorder)
      : real_(real), users_(users), recorder_(recorder) {}

  using FileSystem::createDirectories;
  using FileSystem::writeAtomically;
  using FileSystem::writeNewFile;

  // Whose the items are that recorded steps make from now on.
  void actAs(std::uint32_t userId);

  // How the item at `path` stands now, as the recorded steps left it.
  Presence presenceOf(std::string_view path);
  // Records the removal of `path` as `kind` and takes the item out of what
  // later steps see; NotFound when there is nothing to remove.
  Status recordRemoval(RecordedChange::Kind kind, std::string_view path);
  // Records the copy of `from` to `to` that root installs for every user:
  // the items it makes are root's.
  Status recordInstall(std::string_view from, std::string_view to);
  // An item that a recorded step of another service makes.
  void assumeMade(std::string_view path, files::FileType type, std::uint32_t permissions);

  bool exists(std::string_view path) override;
  bool isDirectory(std::string_view path) override;
  bool existsNoFollow(std::string_view path) override;
  Result<files::FileAttributes> attributes(std::string_view path) override;
  Status removeItem(std::string_view path) override;
  Status copyItem(std::string_view from, std::string_view to) override;
  Status moveItem(std::string_view from, std::string_view to) override;
  Status createDirectories(std::string_view path, std::uint32_t mode) override;
  Status setPermissions(std::string_view path, std::uint32_t mode) override;
  Status setOwner(std::string_view path, std::string_view userName,
                  std::string_view groupName) override;
  Status setOwnerIds(std::string_view path, std::uint32_t ownerId, std::uint32_t groupId) override;
  // Opened on the real file system; its installs are recorded copies.
  Result<std::unique_ptr<files::OpenedFolder>> openFolder(std::string_view path) override;
  Result<std::vector<std::string>> listDirectory(std::string_view path) override;
  Result<std::vector<files::WalkEntry>> walk(std::string_view path) override;
  Result<std::vector<std::uint8_t>> readBytes(std::string_view path,
                                              std::uint64_t maximumSize) override;
  Result<std::string> readText(std::string_view path, std::uint64_t maximumSize) override;
  Result<std::string> readRegularFileText(std::string_view path,
                                          std::uint64_t maximumSize) override;
  Status writeAtomically(std::string_view path, std::string_view bytes,
                         std::uint32_t mode) override;
  Status writeNewFile(std::string_view path, std::string_view bytes, std::uint32_t mode) override;
  Result<files::AppendedFile> openForAppending(std::string_view path, std::uint32_t mode) override;
  files::OutputStream& standardOutput() override;
  Result<files::UniqueFile> createUniqueFile(std::string_view pathTemplate,
                                             int suffixLength) override;
  std::string temporaryDirectory() override;
  Result<std::string> localApplicationSupportDirectory(bool create) override;

 private:
  // Whether the real item at `path` is closed to this process; recorded
  // once when it is.
  bool isRefused(std::string_view path);
  bool noteRefusal(const Error& error, std::string_view path);
  template <typename T>
  Result<T> noted(Result<T> read, std::string_view path) {
    if (!read) noteRefusal(read.error(), path);
    return read;
  }
  files::FileAttributes attributesOfMade(const FileOverlay::MadeItem& item);
  FileOverlay::MadeItem madeItem(files::FileType type, std::uint32_t permissions,
                                 std::string contents = {}) const;
  void record(RecordedChange change) { recorder_.record(std::move(change)); }
  // A copy of `from`, there, recorded as `owner`'s; fails as the real copy
  // would on what is at `to`.
  Status recordCopy(std::string_view operation, std::string_view from, std::string_view to,
                    FileOverlay::Owner owner);
  Status walkInto(const std::string& folder, const std::string& relative, int depth,
                  std::vector<files::WalkEntry>& entries);

  FileSystem& real_;
  UserDatabase& users_;
  ChangeRecorder& recorder_;
  FileOverlay overlay_;
  std::set<std::string> refusedReads_;
  std::uint32_t actingUserId_ = 0;
  std::uint32_t actingGroupId_ = 0;
};

}  // namespace platform::recording
