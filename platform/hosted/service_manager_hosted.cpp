/*
 * Puts a helper and the launchd dictionary embedded in it under /Library, and starts the daemon
 * from what was put there. Installing comes first: loadDaemon takes the description and the
 * executable from the installed paths, and those files are the only state the two functions share.
 * Both compare the dictionary's Label with the label asked for, because the paths are built from
 * that label.
 */
#include <unistd.h>

#include "platform/files.h"
#include "platform/hosted/embedded_plist.h"
#include "platform/hosted/service_manager.h"
#include "platform/path.h"
#include "platform/plist.h"

namespace platform::hosted {
namespace {

constexpr std::string_view kHelperToolsFolder = "/Library/PrivilegedHelperTools";
constexpr std::string_view kLaunchDaemonsFolder = "/Library/LaunchDaemons";

std::string installedExecutable(std::string_view label) {
  return path::appendingComponent(kHelperToolsFolder, label);
}

std::string installedDescription(std::string_view label) {
  return path::appendingExtension(path::appendingComponent(kLaunchDaemonsFolder, label), "plist");
}

Error serviceError(std::string_view label, std::string description) {
  return Error(ErrorCode::InvalidFormat, "load daemon", std::string(label), std::move(description));
}

// `writeFresh` runs only once the destination is free: a failed removal is returned and nothing is
// written. The old item is already gone when `writeFresh` starts.
Status replaceItem(FileSystem& files, std::string_view destination, const auto& writeFresh) {
  if (files.existsNoFollow(destination)) {
    if (auto removed = files.removeItem(destination); !removed) return removed;
  }
  return writeFresh();
}

}  // namespace

Status installPrivilegedHelper(const MachineRoot& root, const Services& services,
                               std::string_view label, std::string_view helperExecutable) {
  FileSystem& files = services.files;
  auto description = embeddedPlistOfExecutable(root, helperExecutable, EmbeddedPlist::Launchd);
  if (!description) return description.error();
  if (description->stringForKey("Label") != std::string(label)) {
    return serviceError(label, "The helper’s launchd dictionary names another label.");
  }
  // Serialized before the first change on disk, so a helper with an unusable dictionary leaves an
  // older installation untouched.
  auto serialized = plist::serialize(*description, plist::Format::Xml);
  if (!serialized) return serialized.error();

  for (const auto folder : {kHelperToolsFolder, kLaunchDaemonsFolder}) {
    if (auto created = files.createDirectories(folder); !created) return created;
  }
  const std::string executable = installedExecutable(label);
  if (auto copied = replaceItem(files, executable,
                                [&] { return files.copyItem(helperExecutable, executable); });
      !copied) {
    return copied;
  }
  if (auto mode = files.setPermissions(executable, 0544); !mode) return mode;
  const std::string plistPath = installedDescription(label);
  if (auto written =
          replaceItem(files, plistPath, [&] { return files.writeNewFile(plistPath, *serialized); });
      !written) {
    return written;
  }
  // Only root may give files to root; otherwise they stay with the user who installs, and that is
  // no error.
  if (geteuid() == 0) {
    for (const auto& item : {executable, plistPath}) {
      if (auto owned = files.setOwnerIds(item, 0, 0); !owned) return owned;
    }
  }
  return Status::success();
}

Result<std::unique_ptr<ChildProcess>> loadDaemon(const Services& services, std::string_view label) {
  auto description = plist::readFile(services.files, installedDescription(label));
  if (!description) return description.error();
  if (description->value.stringForKey("Label") != std::string(label)) {
    return serviceError(label, "The daemon’s description names another label.");
  }
  const auto* runAtLoad = description->value.find("RunAtLoad");
  // Success with a null pointer: a missing RunAtLoad, or one that does not read as true, means
  // there is nothing to start.
  if (!runAtLoad || runAtLoad->numberBoolValue() != true) return std::unique_ptr<ChildProcess>();

  LaunchOptions options;
  options.environment = {{"HOME", "/var/root"}, {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}};
  options.daemon = true;
  // A failed launch goes back to the caller as it is, and the installed files stay.
  return services.processes.launch(installedExecutable(label), {}, options);
}

}  // namespace platform::hosted
