#include "cleaner-helper/office/OfficeApplicationLookup.h"

#include "cleaner-helper/office/OfficeFileSteps.h"
#include "cleaner-helper/office/OfficeVersion.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/launch_services.h"
#include "platform/path.h"
#include "platform/system_log.h"

std::vector<std::string> OfficeEditorUrls(const platform::Services& services,
                                          const OfficeDocumentLookup& lookup) {
  const std::string folder = services.files.temporaryDirectory();
  if (!platform::path::isAbsolute(folder)) return {};
  const std::string document = platform::path::appendingComponent(folder, lookup.documentName);
  const std::string documentUrl = platform::fileUrlForPath(document, false);
  services.systemLog.writeFormat(lookup.documentLogFormat, document);
  if (!services.files.exists(document) && !services.files.writeNewFile(document, "")) return {};

  auto editors = services.launchServices.applicationUrlsForUrl(
      documentUrl, platform::kLaunchServicesRoleEditor);

  const bool removed = RemoveOfficeItem(services.files, document).ok();
  services.systemLog.writeFormat("Remove item at path {%@} returned %d", document, removed ? 1 : 0);
  // Unreadable registrations name no editor, as none registered would.
  return editors ? std::move(editors).value() : std::vector<std::string>();
}

std::optional<platform::Bundle> OfficeBundleAtUrl(platform::FileSystem& files,
                                                  std::string_view applicationUrl) {
  const std::optional<std::string> path = platform::pathOfFileUrl(applicationUrl);
  if (!path) return std::nullopt;
  return platform::Bundle::open(files, *path);
}

std::string OfficePathOfUrl(std::string_view applicationUrl) {
  return platform::pathOfFileUrl(applicationUrl).value_or("");
}

std::vector<std::int64_t> OfficeVersionFieldsAtUrl(platform::FileSystem& files,
                                                   std::string_view applicationUrl) {
  const auto bundle = OfficeBundleAtUrl(files, applicationUrl);
  if (!bundle) return {};
  return OfficeVersionFields(bundle->infoDictionary());
}

bool IsInApplicationsFolder(std::string_view applicationUrl) {
  return OfficePathOfUrl(applicationUrl).starts_with("/Applications/");
}
