/*
 * Builds the paths that are not plain constants by joining components onto folders; nothing is
 * looked up on disk, so a result may name something that does not exist.
 */
#include "platform/hosted/conventions/paths.h"

#include "platform/path.h"

namespace platform::hosted::conventions {

std::string consoleUserKeyPath() {
  return path::appendingComponent(kDynamicStoreFolder, "ConsoleUser.plist");
}

std::string launchServicesRegistrationsPath() {
  return path::appendingComponent(kLaunchServicesFolder, "registrations.plist");
}

std::string receiptsFolder(std::string_view volume) {
  return path::appendingComponent(volume, "private/var/db/receipts");
}

// For uid 501 this is "/private/var/folders/501/T".
std::string temporaryFolderOf(std::uint32_t uid) {
  return path::appendingComponent(
      path::appendingComponent(kTemporaryFoldersRoot, std::to_string(uid)), "T");
}

}  // namespace platform::hosted::conventions
