// The files service on a machine root. Items and trees are in
// files_hosted.cpp, contents in file_contents_hosted.cpp, opened folders in
// opened_folder_hosted.cpp.
#pragma once

#include <sys/stat.h>

#include "platform/files.h"
#include "platform/hosted/machine_root.h"
#include "platform/users.h"

namespace platform::hosted {

class HostedFileSystem final : public FileSystem {
 public:
  HostedFileSystem(const MachineRoot& root, UserDatabase& users) : root_(root), users_(users) {}

  using FileSystem::createDirectories;
  using FileSystem::writeAtomically;
  using FileSystem::writeNewFile;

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
  // What the platform reports of a stat, owners named from the machine.
  files::FileAttributes attributesOf(const struct stat& status);

  const MachineRoot& root_;
  UserDatabase& users_;
};

}  // namespace platform::hosted
