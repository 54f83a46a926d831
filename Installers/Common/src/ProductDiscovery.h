// Which copies of a product are installed: the applications launch services
// knows as editors of a PDF document (found through a temporary document),
// and the copies lying in any user's trash. One implementation for both
// programs: the tool lists the copies for the person to confirm, the
// helper's remover asks which copies stay.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/services.h"

namespace installer {

// The empty document launch services is asked about, in the process's
// temporary folder.
inline constexpr std::string_view kTemporaryDocumentName = "TempFileForLangPack.pdf";

// Where the lookup's diagnostics go. Both programs report a temporary
// document that could not be removed again; the helper also traces the
// document's path and whether its removal worked.
struct DiscoveryDiagnostics {
  std::function<void(std::string_view line)> write;
  bool tracesDocument = false;
};
// The tool's: the failed removal, in the system log.
DiscoveryDiagnostics SystemLogDiagnostics(platform::SystemLog& systemLog);
// The helper's: every line on standard output, none ending in a line break.
DiscoveryDiagnostics StandardOutputTrace(platform::FileSystem& files);

// The temporary-document lookup: the bundle paths of the applications that
// launch services reports as editors of a PDF document, in its order; empty
// when it reports none or the document cannot be made, an error when its
// registrations cannot be read. A document left from an earlier lookup is
// used, and removed like a new one.
platform::Result<std::vector<std::string>> ApplicationsEditingPdfDocuments(
    const platform::Services& services, const DiscoveryDiagnostics& diagnostics);

// A copy of a product and the ways it was found.
struct FoundCopy {
  std::string path;
  bool registered = false;  // with launch services
  bool inTrash = false;
  friend bool operator==(const FoundCopy&, const FoundCopy&) = default;
};

// Every copy of the product `bundleIdentifier` once: the launch-services
// copies first, then the trash copies user by user, where its registry row
// says (products::Product); an identifier the registry lacks is looked for
// there as the viewer. An error when launch services cannot be read; an
// unreadable trash holds no copy.
platform::Result<std::vector<FoundCopy>> InstalledProductCopies(
    const platform::Services& services, std::string_view bundleIdentifier,
    const DiscoveryDiagnostics& diagnostics);

// InstalledProductCopies() of each of `bundleIdentifiers`, in their order,
// in one pass: launch services asked once, each registered editor's bundle
// read once, each trash listed once; for no product, nothing is asked.
platform::Result<std::vector<std::vector<FoundCopy>>> InstalledCopiesOfProducts(
    const platform::Services& services, const std::vector<std::string_view>& bundleIdentifiers,
    const DiscoveryDiagnostics& diagnostics);

// The paths of `copies`, in their order.
std::vector<std::string> PathsOf(const std::vector<FoundCopy>& copies);

}  // namespace installer
