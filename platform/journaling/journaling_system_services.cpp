#include "platform/journaling/journaling_system_services.h"

#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::journaling {
namespace {

Error refused(std::string_view operation, std::string_view path, std::string_view why) {
  return Error(ErrorCode::Refused, std::string(operation), std::string(path),
               format("A journaled run does not %@", why));
}

}  // namespace

bool JournalingWorkspace::clearFolderIcon(std::string_view folder) {
  // The Finder keeps a folder's custom icon in this file.
  const std::string icon = path::appendingComponent(folder, "Icon\r");
  if (!files_.existsNoFollow(icon)) return true;
  return files_.removeItem(icon).ok();
}

Status JournalingLaunchServices::registerBundle(std::string_view bundlePath) {
  return refused("register bundle", bundlePath, "add launch-services registrations.");
}

Status JournalingLaunchServices::unregisterBundle(std::string_view bundlePath) {
  JournalEntry dropped{JournalEntry::Kind::Registration};
  dropped.path = std::string(bundlePath);
  QUIL_RETURN_IF_ERROR(journal_.append(std::move(dropped)));
  return real_.unregisterBundle(bundlePath);
}

Result<std::unique_ptr<ChildProcess>> JournalingServiceManagement::blessHelper(
    std::string_view toolBundle, std::string_view) {
  return refused("bless helper", toolBundle, "install helpers.");
}

// Not a refusal of the library, which may well be the maker's: the caller
// tells a person that the journal is why it was not loaded.
Result<std::unique_ptr<DynamicLibrary>> JournalingDynamicLibraries::openSatisfying(
    std::string_view path, const CodeRequirement&) {
  return Error(ErrorCode::Unsupported, "load library", std::string(path),
               "A journaled run does not load the maker’s libraries: what they change could "
               "not be kept.");
}

}  // namespace platform::journaling
