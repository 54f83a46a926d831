// A folder's custom icon is its "Icon\r" file, as the Finder keeps it.
// Running applications are the host's processes whose executable lies in an
// application bundle inside the machine root, by the path the kernel gives
// for the file it runs: never the path it was started by, which a link could
// have led out of the root.
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/linux/process_table.h"
#include "platform/path.h"
#include "platform/workspace.h"

namespace platform::hosted {
namespace {

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  return text && !text->empty() ? text : std::nullopt;
}

class HostedWorkspace final : public Workspace {
 public:
  HostedWorkspace(const MachineRoot& root, FileSystem& files) : root_(root), files_(files) {}

  bool clearFolderIcon(std::string_view folder) override {
    const std::string icon = path::appendingComponent(folder, "Icon\r");
    if (!files_.existsNoFollow(icon)) return true;
    return files_.removeItem(icon).ok();
  }

  Status destroyFile(std::string_view path) override { return files_.removeItem(path); }

  std::vector<RunningApplication> runningApplications() override {
    std::vector<RunningApplication> applications;
    for (const linuxos::ProcessExecutable& process : linuxos::processExecutables()) {
      const auto executable = root_.macPathOfHostPath(process.hostPath);
      if (!executable) continue;
      auto bundlePath = applicationBundleOfExecutable(*executable);
      if (!bundlePath) continue;
      applications.push_back(describe(std::move(*bundlePath), process.processId));
    }
    return applications;
  }

 private:
  RunningApplication describe(std::string bundlePath, ProcessId pid) {
    RunningApplication application{.bundlePath = std::move(bundlePath), .processId = pid};
    const std::optional<Bundle> bundle = Bundle::open(files_, application.bundlePath);
    if (bundle) application.bundleIdentifier = nonEmpty(bundle->bundleIdentifier());
    auto name = bundle ? nonEmpty(bundle->infoString("CFBundleDisplayName")) : std::nullopt;
    if (!name && bundle) name = nonEmpty(bundle->infoString("CFBundleName"));
    application.localizedName =
        name ? std::move(*name)
             : path::deletingExtension(path::lastComponent(application.bundlePath));
    return application;
  }

  const MachineRoot& root_;
  FileSystem& files_;
};

}  // namespace

std::unique_ptr<Workspace> makeHostedWorkspace(const MachineRoot& root, FileSystem& files) {
  return std::make_unique<HostedWorkspace>(root, files);
}

}  // namespace platform::hosted
