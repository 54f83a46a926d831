/*
 * Tells a journal which paths are the helper's logs and which are its own installation, by
 * comparing path text alone.
 */
#include "cleaner-helper/journal/HelperItemRoles.h"

#include "cleaner-helper/remover/UninstallLog.h"
#include "cleaner-helper/service/SharedLog.h"
#include "platform/path.h"
#include "platform/system_folders.h"
#include "protocol/CleanerRequest.h"

namespace journal {

platform::journaling::ItemRoles HelperItemRoles() {
  return {
      .isLog =
          [](std::string_view path) {
            // The shared log must match by its whole path, an uninstall log by its file name in
            // whatever folder.
            return path == kSharedLogPath ||
                   IsUninstallLogPath(platform::path::lastComponent(path));
          },
      .isRunsOwn =
          [](std::string_view path) {
            return path == platform::PrivilegedHelperPath(cleaner::kHelperLabel) ||
                   path == platform::LaunchdPlistPath(cleaner::kHelperLabel);
          },
  };
}

}  // namespace journal
