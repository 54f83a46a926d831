// The cleaner tool's bundle as far as the helper and the service manager read
// it: its Info dictionary, the file lists and the string tables, from the
// resources folder, and the deployment library.
#include <filesystem>

#include "platform/path.h"
#include "simulator/machine/editor_copies.h"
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

// A resource of the host's resources folder into the bundle.
platform::Status installResource(MachineFiles& machine, const fs::path& resource,
                                 const std::string& macPath) {
  QUIL_ASSIGN_OR_RETURN(bytes, host::readFile(resource.string()));
  return machine.writeFile(macPath, bytes, 0644);
}

}  // namespace

platform::Result<std::string> MachineBuilder::installCleanerTool(std::string_view folder) {
  if (!platform::path::isAbsolute(folder))
    return platform::Error(platform::ErrorCode::InvalidArgument, "cleaner-tool",
                           std::string(folder), "The folder must be an absolute path.");
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  const std::string bundle = platform::path::appendingComponent(folder, kCleanerToolAppName);
  const std::string resources = bundle + "/Contents/Resources";
  QUIL_RETURN_IF_ERROR(machine->makeFolder(resources, 0755));
  QUIL_RETURN_IF_ERROR(installResource(*machine, fs::path(resourcesFolder()) / kInfoFileName,
                                       bundle + "/Contents/" + kInfoFileName));

  std::error_code error;
  for (const fs::directory_entry& item : fs::directory_iterator(resourcesFolder(), error)) {
    const std::string name = item.path().filename().string();
    if (isFileList(name) && item.is_regular_file(error)) {
      QUIL_RETURN_IF_ERROR(installResource(*machine, item.path(), resources + "/" + name));
    } else if (item.path().extension() == ".lproj" && item.is_directory(error)) {
      const fs::path table = item.path() / kStringsFileName;
      if (!fs::is_regular_file(table, error)) continue;
      const std::string localization = resources + "/" + name;
      QUIL_RETURN_IF_ERROR(machine->makeFolder(localization, 0755));
      QUIL_RETURN_IF_ERROR(installResource(*machine, table, localization + "/" + kStringsFileName));
    }
  }
  if (error)
    return platform::Error(platform::ErrorCode::Io, "cleaner-tool", resourcesFolder(),
                           error.message());
  QUIL_RETURN_IF_ERROR(InstallDeploymentLibrary(*machine, bundle));
  return bundle;
}

}  // namespace simulator
