/*
 * Chooses the alert for a running program by its exact name or its beginning. The editor's names
 * are settled first, because the same name can mean something else elsewhere: "Refinex" holds up
 * the editor's check but no other.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RunningAppRules.h"

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"
#include "protocol/CleanerRequest.h"

std::optional<ToolText> RunningApplicationMessage(std::string_view bundleIdentifier,
                                                  std::string_view name) {
  if (bundleIdentifier == cleaner::kEditorBundleIdentifier) {
    if (name.starts_with("Quillar")) return kEditorRunningMessage;
    if (name == "Refinex") return kRefinexRunningMessage;
    if (name.starts_with("KorvathPDFViewer")) return kRunningInSafariMessage;
    return kApplicationManagerRunningMessage;
  }
  if (name == "Quillar Perusa" || name == "Korvath Perusa") return kViewerRunningMessage;
  // Without a message, checkFileInUse() goes on to the next name instead of showing an alert.
  if (name == "Refinex" || name == "Korvath Application Manager") return std::nullopt;
  if (name.starts_with("KorvathPDFViewer")) return kRunningInSafariMessage;
  return kViewerRunningMessage;
}
