// The files service of a journaled run: what the run removes goes into its
// quarantine instead, and every change is journaled before it is made, with
// what it would lose kept first. Reads go to the real file system as they
// are.
#pragma once

#include "platform/files.h"
#include "platform/journaling/change_journal.h"

namespace platform::journaling {

class JournalingFileSystem final : public FileSystem {
 public:
  explicit JournalingFileSystem(ChangeJournal& journal)
      : journal_(journal), real_(journal.realFiles()) {}

  using FileSystem::createDirectories;
  using FileSystem::writeAtomically;
  using FileSystem::writeNewFile;

  bool exists(std::string_view path) override { return real_.exists(path); }
  bool isDirectory(std::string_view path) override { return real_.isDirectory(path); }
  bool existsNoFollow(std::string_view path) override { return real_.existsNoFollow(path); }
  Result<files::FileAttributes> attributes(std::string_view path) override {
    return real_.attributes(path);
  }
  Status removeItem(std::string_view path) override;
  Status copyItem(std::string_view from, std::string_view to) override;
  Status moveItem(std::string_view from, std::string_view to) override;
  Status createDirectories(std::string_view path, std::uint32_t mode) override;
  Status setPermissions(std::string_view path, std::uint32_t mode) override;
  Status setOwner(std::string_view path, std::string_view userName,
                  std::string_view groupName) override;
  Status setOwnerIds(std::string_view path, std::uint32_t ownerId, std::uint32_t groupId) override;
  Result<std::vector<std::string>> listDirectory(std::string_view path) override {
    return real_.listDirectory(path);
  }
  Result<std::vector<files::WalkEntry>> walk(std::string_view path) override {
    return real_.walk(path);
  }
  // What the folder installs is journaled as made by the run.
  Result<std::unique_ptr<files::OpenedFolder>> openFolder(std::string_view path) override;
  Status installFrom(files::OpenedFolder& folder, std::string_view relativePath,
                     std::string_view to);
  Result<std::vector<std::uint8_t>> readBytes(std::string_view path,
                                              std::uint64_t maximumSize) override {
    return real_.readBytes(path, maximumSize);
  }
  Result<std::string> readText(std::string_view path, std::uint64_t maximumSize) override {
    return real_.readText(path, maximumSize);
  }
  Result<std::string> readRegularFileText(std::string_view path,
                                          std::uint64_t maximumSize) override {
    return real_.readRegularFileText(path, maximumSize);
  }
  Status writeAtomically(std::string_view path, std::string_view bytes,
                         std::uint32_t mode) override;
  Status writeNewFile(std::string_view path, std::string_view bytes, std::uint32_t mode) override;
  Result<files::AppendedFile> openForAppending(std::string_view path, std::uint32_t mode) override;
  files::OutputStream& standardOutput() override { return real_.standardOutput(); }
  Result<files::UniqueFile> createUniqueFile(std::string_view pathTemplate,
                                             int suffixLength) override;
  // Made on demand, as the operating system makes it for every user.
  std::string temporaryDirectory() override { return real_.temporaryDirectory(); }
  Result<std::string> localApplicationSupportDirectory(bool create) override;

 private:
  // Journals the item about to be made at `path` (a copy of `source`, when
  // one is named); answers the entry's number, for settle().
  Result<std::uint64_t> journalMade(std::string_view path, std::string_view source = {});
  // Journals the change of the item at `path` that will replace it or add
  // to it, once a copy is kept; a log is not kept, as a restore leaves it
  // as the run left it.
  Result<std::uint64_t> journalReplaced(std::string_view path);
  // Journals the mode or owner of the item at `path` before it changes.
  Status journalAttribute(std::string_view path, JournalEntry::Kind kind,
                          std::string_view operation);

  ChangeJournal& journal_;
  FileSystem& real_;
};

}  // namespace platform::journaling
