// The files service as the end of a run hands the shared components over
// through it: below a folder root judged (CopyTrust.h), what is looked at and
// read is what the opened folder holds, and a copy installs a piece only
// from a folder root trusts, as root installs for every user. Everything
// else goes to the machine's files.
#pragma once

#include "cleaner-helper/CopyTrust.h"
#include "platform/files.h"

class TrustedFiles final : public platform::FileSystem {
 public:
  TrustedFiles(platform::FileSystem& files, CopyTrust& trust) : files_(files), trust_(trust) {}

  using FileSystem::createDirectories;
  using FileSystem::writeAtomically;
  using FileSystem::writeNewFile;

  bool exists(std::string_view path) override;
  bool isDirectory(std::string_view path) override;
  bool existsNoFollow(std::string_view path) override;
  platform::Result<platform::files::FileAttributes> attributes(std::string_view path) override;
  platform::Result<std::vector<std::uint8_t>> readBytes(std::string_view path,
                                                        std::uint64_t maximumSize) override;
  platform::Result<std::string> readText(std::string_view path, std::uint64_t maximumSize) override;
  platform::Result<std::string> readRegularFileText(std::string_view path,
                                                    std::uint64_t maximumSize) override;
  platform::Status copyItem(std::string_view from, std::string_view to) override;

  platform::Status removeItem(std::string_view path) override { return files_.removeItem(path); }
  platform::Status moveItem(std::string_view from, std::string_view to) override {
    return files_.moveItem(from, to);
  }
  platform::Status createDirectories(std::string_view path, std::uint32_t mode) override {
    return files_.createDirectories(path, mode);
  }
  platform::Status setPermissions(std::string_view path, std::uint32_t mode) override {
    return files_.setPermissions(path, mode);
  }
  platform::Status setOwner(std::string_view path, std::string_view userName,
                            std::string_view groupName) override {
    return files_.setOwner(path, userName, groupName);
  }
  platform::Status setOwnerIds(std::string_view path, std::uint32_t ownerId,
                               std::uint32_t groupId) override {
    return files_.setOwnerIds(path, ownerId, groupId);
  }
  platform::Result<std::unique_ptr<platform::files::OpenedFolder>> openFolder(
      std::string_view path) override {
    return files_.openFolder(path);
  }
  platform::Result<std::vector<std::string>> listDirectory(std::string_view path) override {
    return files_.listDirectory(path);
  }
  platform::Result<std::vector<platform::files::WalkEntry>> walk(std::string_view path) override {
    return files_.walk(path);
  }
  platform::Status writeAtomically(std::string_view path, std::string_view bytes,
                                   std::uint32_t mode) override {
    return files_.writeAtomically(path, bytes, mode);
  }
  platform::Status writeNewFile(std::string_view path, std::string_view bytes,
                                std::uint32_t mode) override {
    return files_.writeNewFile(path, bytes, mode);
  }
  platform::Result<platform::files::AppendedFile> openForAppending(std::string_view path,
                                                                   std::uint32_t mode) override {
    return files_.openForAppending(path, mode);
  }
  platform::files::OutputStream& standardOutput() override { return files_.standardOutput(); }
  platform::Result<platform::files::UniqueFile> createUniqueFile(std::string_view pathTemplate,
                                                                 int suffixLength) override {
    return files_.createUniqueFile(pathTemplate, suffixLength);
  }
  std::string temporaryDirectory() override { return files_.temporaryDirectory(); }
  platform::Result<std::string> localApplicationSupportDirectory(bool create) override {
    return files_.localApplicationSupportDirectory(create);
  }

 private:
  // What the judged folder holding `path` held there when it was opened;
  // none when no judged folder holds it. `found` says whether it held
  // anything there.
  struct Held {
    const FolderJudgment* judgment;
    std::string relativePath;
    std::optional<platform::files::FileAttributes> item;
  };
  std::optional<Held> held(std::string_view path) const;

  platform::FileSystem& files_;
  CopyTrust& trust_;
};
