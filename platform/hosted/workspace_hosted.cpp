// A folder's custom icon is its "Icon\r" file, as the Finder keeps it.
#include "platform/files.h"
#include "platform/hosted/hosted_services.h"
#include "platform/path.h"
#include "platform/workspace.h"

namespace platform::hosted {
namespace {

class HostedWorkspace final : public Workspace {
 public:
  explicit HostedWorkspace(FileSystem& files) : files_(files) {}

  bool clearFolderIcon(std::string_view folder) override {
    const std::string icon = path::appendingComponent(folder, "Icon\r");
    if (!files_.existsNoFollow(icon)) return true;
    return files_.removeItem(icon).ok();
  }

  Status destroyFile(std::string_view path) override { return files_.removeItem(path); }

 private:
  FileSystem& files_;
};

}  // namespace

std::unique_ptr<Workspace> makeHostedWorkspace(FileSystem& files) {
  return std::make_unique<HostedWorkspace>(files);
}

}  // namespace platform::hosted
