#include "Installers/Common/src/InstallerUtils.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "platform/system_log.h"

namespace {

namespace files = platform::files;
namespace plist = platform::plist;

constexpr std::string_view kProductSourceKey = "ProductSource";

bool makeFolderFor(std::string_view filePath) {
  const std::string folder = platform::path::deletingLastComponent(filePath);
  if (files::exists(folder)) {
    if (files::isDirectory(folder)) return true;
    platform::systemLogFormat(
        "Error creating folder at path : %@ , a file with same name exists", folder);
    return false;
  }
  platform::Status made = files::createDirectories(folder);
  if (!made)
    platform::systemLogFormat("Error creating folder at path : %@ , error %@", folder,
                              made.error().localizedDescription());
  return made.ok();
}

}  // namespace

bool updateProductSource(std::string_view filePath, const std::optional<std::string>& source) {
  if (!makeFolderFor(filePath)) return false;

  plist::Dictionary contents;
  if (files::exists(filePath)) {
    platform::Result<plist::Parsed> existing = plist::readFile(filePath);
    if (!existing || !existing->value.isDictionary()) return false;
    contents = std::move(*existing->value.asDictionary());
  }
  if (!source) return false;

  contents[std::string(kProductSourceKey)] = *source;
  platform::Status written = plist::writeFile(filePath, plist::Value(std::move(contents)),
                                              plist::Format::Xml);
  if (!written)
    platform::systemLogFormat("Unable to update %@ at %@, error : %@", kProductSourceKey,
                              filePath, written.error().localizedDescription());
  return written.ok();
}
