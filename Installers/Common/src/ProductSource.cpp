/*
 * Sets one string entry in a property list file and leaves the file's other entries as they are.
 * The folder is checked or made first, then an existing file is read, changed in memory and
 * written back whole. Each failure ends the update with false.
 */
#include "Installers/Common/src/InstallerUtils.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "platform/system_log.h"

namespace {

namespace plist = platform::plist;

constexpr std::string_view kProductSourceKey = "ProductSource";

bool makeFolderFor(const platform::Services& services, std::string_view filePath) {
  const std::string folder = platform::path::deletingLastComponent(filePath);
  // A plain file at the folder's path is caught here, so that the log names that cause instead of
  // a general creation error.
  if (services.files.exists(folder)) {
    if (services.files.isDirectory(folder)) return true;
    services.systemLog.writeFormat(
        "Error creating folder at path : %@ , a file with same name exists", folder);
    return false;
  }
  platform::Status made = services.files.createDirectories(folder);
  if (!made)
    services.systemLog.writeFormat("Error creating folder at path : %@ , error %@", folder,
                                   made.error().localizedDescription());
  return made.ok();
}

}  // namespace

bool updateProductSource(const platform::Services& services, std::string_view filePath,
                         const std::optional<std::string>& source) {
  if (!makeFolderFor(services, filePath)) return false;

  plist::Dictionary contents;
  if (services.files.exists(filePath)) {
    platform::Result<plist::Parsed> existing = plist::readFile(services.files, filePath);
    // A file that exists but does not read as a dictionary stops the update, so it is never
    // overwritten by a list that holds just this one key.
    if (!existing || !existing->value.isDictionary()) return false;
    contents = std::move(*existing->value.asDictionary());
  }
  if (!source) return false;

  contents[std::string(kProductSourceKey)] = *source;
  // The result is XML whatever the format of the file that was read: a binary list comes back as
  // XML.
  platform::Status written = plist::writeFile(
      services.files, filePath, plist::Value(std::move(contents)), plist::Format::Xml);
  if (!written)
    services.systemLog.writeFormat("Unable to update %@ at %@, error : %@", kProductSourceKey,
                                   filePath, written.error().localizedDescription());
  return written.ok();
}
