// The cleaner tool's bundle as the build lays it out (QuilCleanerTool.app:
// the signed program and helper, the Info dictionary, file lists and string
// tables), copied whole into the machine.
#include <filesystem>

#include "platform/path.h"
#include "simulator/machine/editor_copies.h"
#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"
#include "simulator/machine/machine_files.h"

namespace simulator {
namespace {

namespace fs = std::filesystem;

platform::Error copyError(const std::string& path, std::string message) {
  return platform::Error(platform::ErrorCode::Io, "cleaner-tool", path, std::move(message));
}

// Programs stay programs; everything else is readable by all.
std::uint32_t modeFor(const fs::directory_entry& item) {
  // Only the owner's execute bit decides: a host file of mode 0700 becomes 0755 in the machine and
  // one of 0640 becomes 0644, whatever the build's umask left on it.
  std::error_code error;
  const fs::perms perms = item.status(error).permissions();
  return (perms & fs::perms::owner_exec) != fs::perms::none ? 0755 : 0644;
}

}  // namespace

std::string builtCleanerToolBundle() { return QUIL_TOOL_BUNDLE; }

// Checks the folder and the build's output before touching the machine, so either refusal leaves
// it unchanged. A failure later on leaves what was already copied in place.
platform::Result<std::string> MachineBuilder::installCleanerTool(std::string_view folder) {
  if (!platform::path::isAbsolute(folder))
    return platform::Error(platform::ErrorCode::InvalidArgument, "cleaner-tool",
                           std::string(folder), "The folder must be an absolute path.");
  const std::string source = builtCleanerToolBundle();
  std::error_code error;
  // The Info dictionary stands for the whole bundle here: without it the build's output counts as
  // missing.
  if (!fs::is_regular_file(source + "/Contents/Info.plist", error))
    return copyError(source, "The build has not laid out the cleaner tool's bundle.");
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  const std::string bundle = platform::path::appendingComponent(folder, kCleanerToolAppName);
  QUIL_RETURN_IF_ERROR(machine->makeFolder(bundle, 0755));

  fs::recursive_directory_iterator items(source, error);
  // A folder comes before its contents, so it is made before anything is written into it. A failed
  // step also ends the loop.
  for (; !error && items != fs::recursive_directory_iterator(); items.increment(error)) {
    const fs::directory_entry& item = *items;
    // With the source "/b/T.app", the item "/b/T.app/Contents/Info.plist" lands at
    // "Contents/Info.plist" below the machine's bundle.
    const std::string macPath = platform::path::appendingComponent(
        bundle, fs::relative(item.path(), source).string());
    if (item.is_directory(error)) {
      QUIL_RETURN_IF_ERROR(machine->makeFolder(macPath, 0755));
    } else if (item.is_regular_file(error)) {
      QUIL_ASSIGN_OR_RETURN(bytes, host::readFile(item.path().string()));
      QUIL_RETURN_IF_ERROR(machine->writeFile(macPath, bytes, modeFor(item)));
    } else {
      return copyError(item.path().string(), "Not a file or a folder.");
    }
  }
  // Tells a walk that broke off from one that reached its end.
  if (error) return copyError(source, error.message());
  return bundle;
}

}  // namespace simulator
