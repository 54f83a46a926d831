// An opened folder that reads as the one it wraps does and installs its own
// way: the base of the services that decorate the file system, which change
// only what an install does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform::files {

class ForwardingOpenedFolder : public OpenedFolder {
 public:
  explicit ForwardingOpenedFolder(std::unique_ptr<OpenedFolder> real) : real_(std::move(real)) {}

  const std::string& path() const override { return real_->path(); }
  const std::vector<FileAttributes>& way() const override { return real_->way(); }
  const std::vector<OpenedItem>& items() const override { return real_->items(); }
  Result<std::vector<std::uint8_t>> readBytes(std::string_view relativePath,
                                              std::uint64_t maximumSize) override {
    return real_->readBytes(relativePath, maximumSize);
  }

 protected:
  OpenedFolder& real() { return *real_; }

 private:
  std::unique_ptr<OpenedFolder> real_;
};

}  // namespace platform::files
