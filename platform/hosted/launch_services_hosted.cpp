// Launch services over the machine's registrations database: a registered
// bundle opens a document when it still exists and one of its
// CFBundleDocumentTypes lists the document's extension, in any case, with a
// CFBundleTypeRole that the roles asked for take.
#include <algorithm>

#include "platform/bundle.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/hosted/conventions/launch_services_database.h"
#include "platform/hosted/hosted_services.h"
#include "platform/launch_services.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

// Folds only the ASCII letters, independent of locale: "PDF" becomes "pdf", while the bytes of a
// multi-byte UTF-8 character pass through unchanged.
std::string lowercased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// An application that edits a type also views it.
bool roleIsTaken(const std::optional<std::string>& role, LaunchServicesRoles roles) {
  // Asking for all roles accepts a type whatever its role, even one with no role or an unfamiliar
  // one. Any narrower request needs "Editor" or "Viewer" spelled exactly so; an absent role equals
  // neither and falls through to false.
  if (roles == kLaunchServicesRolesAll) return true;
  if (role == "Editor")
    return (roles & (kLaunchServicesRoleEditor | kLaunchServicesRoleViewer)) != 0;
  if (role == "Viewer") return (roles & kLaunchServicesRoleViewer) != 0;
  return false;
}

// The extension must arrive already lowercased, since only the listed side is folded here. A
// missing or non-array list matches nothing, and entries that aren't strings are passed over.
bool listsExtension(const plist::Value& documentType, const std::string& extension) {
  const plist::Value* extensions = documentType.find("CFBundleTypeExtensions");
  if (!extensions || !extensions->isArray()) return false;
  return std::any_of(extensions->asArray()->begin(), extensions->asArray()->end(),
                     [&](const plist::Value& listed) {
                       return listed.isString() && lowercased(*listed.asString()) == extension;
                     });
}

// Extension and role must match within the same document type. A bundle that edits "txt" and only
// views "pdf" is therefore not offered as an editor of "pdf".
bool opens(const Bundle& bundle, const std::string& extension, LaunchServicesRoles roles) {
  const auto types = bundle.infoDictionary().find("CFBundleDocumentTypes");
  if (types == bundle.infoDictionary().end() || !types->second.isArray()) return false;
  return std::any_of(types->second.asArray()->begin(), types->second.asArray()->end(),
                     [&](const plist::Value& type) {
                       return listsExtension(type, extension) &&
                              roleIsTaken(type.stringForKey("CFBundleTypeRole"), roles);
                     });
}

// Gives each bundle one spelling in the database: "/Applications/A.app//" becomes
// "/Applications/A.app". The size check keeps "/" itself from becoming empty.
std::string withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

Error notAbsolute(std::string_view operation, std::string_view path) {
  return Error(ErrorCode::InvalidArgument, std::string(operation), std::string(path),
               format("“%@” isn’t an absolute path.", path));
}

class HostedLaunchServices final : public LaunchServices {
 public:
  explicit HostedLaunchServices(FileSystem& files) : files_(files) {}

  Result<std::vector<std::string>> applicationUrlsForUrl(std::string_view documentUrl,
                                                         LaunchServicesRoles roles) override {
    const std::optional<std::string> document = pathOfFileUrl(documentUrl);
    if (!document) return std::vector<std::string>();
    const std::string extension = lowercased(path::extension(*document));
    if (extension.empty()) return std::vector<std::string>();
    QUIL_ASSIGN_OR_RETURN(registered, conventions::readRegistrations(files_));
    std::vector<std::string> applications;
    for (const std::string& bundlePath : registered) {
      // None where no folder is.
      const std::optional<Bundle> bundle = Bundle::open(files_, bundlePath);
      if (bundle && opens(*bundle, extension, roles))
        applications.push_back(fileUrlForPath(bundlePath, true));
    }
    return applications;
  }

  Status registerBundle(std::string_view bundlePath) override {
    constexpr std::string_view kOperation = "register bundle";
    if (!path::isAbsolute(bundlePath)) return notAbsolute(kOperation, bundlePath);
    if (!files_.isDirectory(bundlePath))
      return Error(ErrorCode::NotFound, std::string(kOperation), std::string(bundlePath),
                   format("There is no bundle at “%@”.", bundlePath));
    QUIL_ASSIGN_OR_RETURN(registered, conventions::readRegistrations(files_));
    // Compared and stored without trailing slashes, so registering "/A.app" and then "/A.app/"
    // leaves one entry, and unregisterBundle finds it under either spelling.
    const std::string entry = withoutTrailingSlashes(bundlePath);
    // Registering again succeeds without rewriting the database.
    if (std::find(registered.begin(), registered.end(), entry) != registered.end())
      return Status::success();
    registered.push_back(entry);
    return conventions::writeRegistrations(files_, registered);
  }

  // Unlike registerBundle, this doesn't ask whether the folder exists, so a bundle already deleted
  // from disk can still be unregistered.
  Status unregisterBundle(std::string_view bundlePath) override {
    if (!path::isAbsolute(bundlePath)) return notAbsolute("unregister bundle", bundlePath);
    QUIL_ASSIGN_OR_RETURN(registered, conventions::readRegistrations(files_));
    // Erases every matching entry and returns how many went. Zero means the bundle was not
    // registered, which counts as success and writes nothing.
    if (std::erase(registered, withoutTrailingSlashes(bundlePath)) == 0) return Status::success();
    return conventions::writeRegistrations(files_, registered);
  }

 private:
  FileSystem& files_;
};

}  // namespace

std::unique_ptr<LaunchServices> makeHostedLaunchServices(FileSystem& files) {
  return std::make_unique<HostedLaunchServices>(files);
}

}  // namespace platform::hosted
