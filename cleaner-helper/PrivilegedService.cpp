/*
 * Deletes a privileged service's launchd plist and its executable, both found from the service's
 * label alone, and hands back the outcome of each.
 */
#include "cleaner-helper/PrivilegedService.h"

#include "platform/path.h"
#include "platform/system_folders.h"

PrivilegedServiceRemoval RemovePrivilegedService(platform::FileSystem& files,
                                                 std::string_view label) {
  namespace path = platform::path;
  const std::string launchdPlist = path::appendingExtension(
      path::appendingComponent(platform::kLaunchDaemonsFolder, label), "plist");
  const std::string executable =
      path::appendingComponent(platform::kPrivilegedHelperToolsFolder, label);
  // Both removals are tried, the plist first, even when one fails.
  return {files.removeItem(launchdPlist), files.removeItem(executable)};
}
