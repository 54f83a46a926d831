/*
 * Judges a path by its text before touching the disk, so that the file checks see only paths that
 * passed; one with nothing there is taken.
 */
#include "cleaner-helper/service/RequestedCopies.h"

#include "Installers/Common/src/RequestableCopies.h"

std::optional<std::string> ReasonToSkipRequestedCopy(platform::FileSystem& files,
                                                     std::string_view appPath,
                                                     std::string_view bundleIdentifier) {
  if (auto reason = installer::ReasonToRefuseCopyPath(appPath)) return reason;
  if (!files.existsNoFollow(appPath)) return std::nullopt;
  return installer::ReasonToRefuseCopyAt(files, appPath, bundleIdentifier);
}
