// A files service that passes every call on to another: the base of the
// views through which the helper reads what it judged (the tool's sealed
// bundle, the copies and folders root trusts), each answering the calls it
// overrides itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

// Each override hands its arguments unchanged to files_ and returns that service's answer as it
// is, errors included. No call here goes through another one of this object, so overriding one
// does not change the rest: a derived view has to override each call whose answer must come from
// its own source. The using declarations keep the base's other overloads of those three names
// visible, which the overrides below would otherwise hide.
class ForwardingFiles : public platform::FileSystem {
 public:
  using FileSystem::createDirectories;
  using FileSystem::writeAtomically;
  using FileSystem::writeNewFile;

  bool exists(std::string_view path) override { return files_.exists(path); }
  bool isDirectory(std::string_view path) override { return files_.isDirectory(path); }
  bool existsNoFollow(std::string_view path) override { return files_.existsNoFollow(path); }
  platform::Result<platform::files::FileAttributes> attributes(std::string_view path) override {
    return files_.attributes(path);
  }
  // Changes are passed on just like reads: unless the derived view overrides them, they act on the
  // wrapped service's files.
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
  // The wrapped service opens the folder and knows nothing of the view around it, so what is read
  // through the returned folder does not pass the view's overrides.
  platform::Result<std::unique_ptr<platform::files::OpenedFolder>> openFolder(
      std::string_view path) override {
    return files_.openFolder(path);
  }
  platform::Result<std::vector<std::string>> listDirectory(std::string_view path) override {
    return files_.listDirectory(path);
  }
  // Walked by the wrapped service, so a view that overrides only listDirectory() or attributes()
  // does not change what a walk reports.
  platform::Result<std::vector<platform::files::WalkEntry>> walk(std::string_view path) override {
    return files_.walk(path);
  }
  platform::Result<std::vector<std::uint8_t>> readBytes(std::string_view path,
                                                        std::uint64_t maximumSize) override {
    return files_.readBytes(path, maximumSize);
  }
  // Goes to the wrapped readText(), not to this object's readBytes(). A view that answers
  // readBytes() itself must override this and readRegularFileText() as well, and can make the text
  // with textOf().
  platform::Result<std::string> readText(std::string_view path,
                                         std::uint64_t maximumSize) override {
    return files_.readText(path, maximumSize);
  }
  platform::Result<std::string> readRegularFileText(std::string_view path,
                                                    std::uint64_t maximumSize) override {
    return files_.readRegularFileText(path, maximumSize);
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

 protected:
  // Protected, so that only a derived view can be made. The service is kept by reference and not
  // owned, so it must outlive the view.
  explicit ForwardingFiles(platform::FileSystem& files) : files_(files) {}

  // The bytes read from `path` as UTF-8 text; invalid UTF-8 is an
  // InvalidFormat error, as readText() has it.
  static platform::Result<std::string> textOf(platform::Result<std::vector<std::uint8_t>> bytes,
                                              std::string_view path);

  // Open to derived views, so that an override can answer for some paths and pass the others on.
  platform::FileSystem& files_;
};
