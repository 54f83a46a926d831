// The one way both programs ask which applications can edit a PDF document:
// launch services answers for a document, so an empty one is made for the
// question and removed again.
#include "Installers/Common/src/ProductDiscovery.h"
#include "platform/file_url.h"
#include "platform/path.h"

namespace installer {
namespace {

namespace path = platform::path;

constexpr std::string_view kDocumentTrace = "[1201]:: url for temp-file: %s";
constexpr std::string_view kRemovalTrace = "[1202]:%d: Removing item at path {%s}";
constexpr std::string_view kRemovalFailure =
    "findFirstApplication:: Error while trying to remove file(%s), error: %s";

}  // namespace

// The lambda holds a reference, so `systemLog` must outlive the returned diagnostics. With false,
// the two document traces are skipped and only a failed removal is written.
DiscoveryDiagnostics SystemLogDiagnostics(platform::SystemLog& systemLog) {
  return {[&systemLog](std::string_view line) { systemLog.write(line); }, false};
}

// `files` is held by reference and must outlive the result. The write's status is dropped, so a
// trace that cannot be printed does not disturb the lookup.
DiscoveryDiagnostics StandardOutputTrace(platform::FileSystem& files) {
  return {
      [&files](std::string_view line) { static_cast<void>(files.standardOutput().write(line)); },
      true};
}

platform::Result<std::vector<std::string>> ApplicationsEditingPdfDocuments(
    const platform::Services& services, const DiscoveryDiagnostics& diagnostics) {
  std::vector<std::string> applications;
  const std::string document =
      path::appendingComponent(services.files.temporaryDirectory(), kTemporaryDocumentName);
  if (diagnostics.tracesDocument) diagnostics.write(platform::format(kDocumentTrace, document));
  // A file URL needs an absolute path.
  if (!path::isAbsolute(document)) return applications;
  // A document already at that path serves as well. If none is there and none can be made, the
  // answer is an empty list, not an error.
  if (!services.files.exists(document) && !services.files.writeNewFile(document, ""))
    return applications;

  const auto urls = services.launchServices.applicationUrlsForUrl(
      platform::fileUrlForPath(document, false), platform::kLaunchServicesRoleEditor);

  // Removed before `urls` is examined, so that a failed lookup leaves no document behind either. A
  // failed removal is reported whether or not tracing is on, but does not change the answer.
  const platform::Status removed = services.files.removeItem(document);
  if (diagnostics.tracesDocument)
    diagnostics.write(platform::format(kRemovalTrace, removed ? 1 : 0, document));
  if (!removed)
    diagnostics.write(
        platform::format(kRemovalFailure, document, removed.error().localizedDescription()));

  if (!urls) return urls.error();
  // A URL that yields no path is skipped; the others keep the order launch services gave.
  for (const std::string& url : *urls)
    if (auto application = platform::pathOfFileUrl(url)) applications.push_back(*application);
  return applications;
}

}  // namespace installer
