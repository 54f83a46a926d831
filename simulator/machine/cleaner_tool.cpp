// The cleaner tool's bundle as far as the helper and the service manager read
// it: its Info dictionary, the file lists and the string tables, from the
// resources folder.
#include <filesystem>

#include "platform/path.h"
#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"
#include "simulator/machine/product_layout.h"

namespace simulator {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInfoFileName = "Info.plist";
constexpr const char* kStringsFileName = "Localizable.strings";

bool isFileList(const std::string& name) {
  return name.starts_with("FileList_") && name.ends_with(".txt");
}

}  // namespace

platform::Result<std::string> MachineBuilder::installCleanerTool(std::string_view folder) {
  if (!platform::path::isAbsolute(folder))
    return platform::Error(platform::ErrorCode::InvalidArgument, "cleaner-tool",
                           std::string(folder), "The folder must be an absolute path.");
  const std::string bundle = platform::path::appendingComponent(folder, kCleanerToolAppName);
  const std::string resources = host(bundle + "/Contents/Resources");
  if (auto status = host::makeFolder(resources, 0755); !status) return status.error();
  if (auto status = host::copyFile(resourcesFolder() + "/" + kInfoFileName,
                                   host(bundle + "/Contents/" + kInfoFileName), 0644);
      !status)
    return status.error();

  std::error_code error;
  for (const fs::directory_entry& item : fs::directory_iterator(resourcesFolder(), error)) {
    const std::string name = item.path().filename().string();
    if (isFileList(name) && item.is_regular_file(error)) {
      if (auto status = host::copyFile(item.path().string(), resources + "/" + name, 0644); !status)
        return status.error();
    } else if (item.path().extension() == ".lproj" && item.is_directory(error)) {
      const fs::path table = item.path() / kStringsFileName;
      if (!fs::is_regular_file(table, error)) continue;
      const std::string localization = resources + "/" + name;
      if (auto status = host::makeFolder(localization, 0755); !status) return status.error();
      if (auto status = host::copyFile(table.string(), localization + "/" + kStringsFileName, 0644);
          !status)
        return status.error();
    }
  }
  if (error)
    return platform::Error(platform::ErrorCode::Io, "cleaner-tool", resourcesFolder(),
                           error.message());
  return bundle;
}

}  // namespace simulator
