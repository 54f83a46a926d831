/*
 * Removes the launchd property list and then the executable that belong to a label; the second is
 * tried even when the first fails, and both results are returned.
 */
#include "cleaner-helper/primitives/PrivilegedService.h"

#include "platform/system_folders.h"

PrivilegedServiceRemoval RemovePrivilegedService(platform::FileSystem& files,
                                                 std::string_view label) {
  const std::string launchdPlist = platform::LaunchdPlistPath(label);
  const std::string executable = platform::PrivilegedHelperPath(label);
  return {files.removeItem(launchdPlist), files.removeItem(executable)};
}
