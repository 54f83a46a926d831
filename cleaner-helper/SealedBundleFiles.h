// The files service as the remover reads the cleaner tool's bundle through
// it: below the bundle a read answers only what the bundle's seal names, as
// it names it, and without a seal nothing at all; everything else passes on.
#pragma once

#include <optional>
#include <string>

#include "platform/code_signing.h"
#include "platform/files.h"

class SealedBundleFiles final : public platform::FileSystem {
 public:
  // `seal`, when given, is the bundle's at `bundlePath`.
  SealedBundleFiles(platform::FileSystem& files, platform::CodeSigning& codeSigning,
                    std::string bundlePath, std::optional<platform::BundleSeal> seal);

  // Tells only that a seal was given, not that the files match it.
  // TFRemoverTool::setUninstallerAppBundle asks this before it opens the cleaner's bundle.
  bool isSealed() const { return seal_.has_value(); }
  // True for the bundle's own path, with or without trailing slashes, and false for anything
  // inside it.
  bool isBundle(std::string_view path) const;

  bool exists(std::string_view path) override { return files_.exists(path); }
  bool isDirectory(std::string_view path) override { return files_.isDirectory(path); }
  bool existsNoFollow(std::string_view path) override { return files_.existsNoFollow(path); }
  platform::Result<platform::files::FileAttributes> attributes(std::string_view path) override {
    return files_.attributes(path);
  }
  platform::Status removeItem(std::string_view path) override { return files_.removeItem(path); }
  platform::Status copyItem(std::string_view from, std::string_view to) override {
    return files_.copyItem(from, to);
  }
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

  // All the guarding sits in these three overrides. A reading method added to the base class needs
  // the same path test here, or it would get round the seal.
  platform::Result<std::vector<std::uint8_t>> readBytes(std::string_view path,
                                                        std::uint64_t maximumSize) override;
  platform::Result<std::string> readText(std::string_view path, std::uint64_t maximumSize) override;
  platform::Result<std::string> readRegularFileText(std::string_view path,
                                                    std::uint64_t maximumSize) override;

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
  // Means strictly below: for the bundle's own path this is false, and a read of it is passed on.
  bool isBelowBundle(std::string_view path) const;
  // Call it only for a path found to be below the bundle, since readBytes passes any other on to
  // the wrapped service.
  platform::Result<std::string> readSealedText(std::string_view path, std::uint64_t maximumSize);

  platform::FileSystem& files_;
  platform::CodeSigning& codeSigning_;
  // Has no trailing slashes, which isBundle's comparison and isBelowBundle's test for the slash
  // right after the prefix count on.
  std::string bundlePath_;
  // None makes every read below the bundle fail with Refused; it does not turn the guarding off.
  std::optional<platform::BundleSeal> seal_;
};
