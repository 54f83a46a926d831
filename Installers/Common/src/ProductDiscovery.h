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
// when it reports none or the document cannot be made. A document left
// from an earlier lookup is used, and removed like a new one.
std::vector<std::string> ApplicationsEditingPdfDocuments(const platform::Services& services,
                                                         const DiscoveryDiagnostics& diagnostics);

// The bundle paths of every copy of the product `bundleIdentifier`, the
// launch-services copies first, then the trash copies user by user. Never
// absent, perhaps empty; a copy found both ways is listed twice. Any
// identifier but the editor's is looked for in the trash as the viewer.
std::vector<std::string> InstalledProductCopies(const platform::Services& services,
                                                std::string_view bundleIdentifier,
                                                const DiscoveryDiagnostics& diagnostics);

}  // namespace installer
