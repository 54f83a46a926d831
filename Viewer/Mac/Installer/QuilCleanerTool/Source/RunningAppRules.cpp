/*
 * Picks the sentence that asks a person to close a running program, from its bundle identifier and
 * name. The editor's identifier has its own list of names and every other identifier shares a
 * second one; each list ends in a fallback for names it does not know.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/RunningAppRules.h"

#include "protocol/CleanerRequest.h"

namespace {

constexpr std::string_view kEditorRunning =
    "Korvath Quillar is running. Please close the application for all users and retry.";
constexpr std::string_view kRefinexRunning =
    "Quillar Refinex is running. Please close the application for all users and retry.";
constexpr std::string_view kRunningInSafari =
    "Korvath Quillar or Perusa is running within a Safari window. Please quit Safari and retry.";
constexpr std::string_view kApplicationManagerRunning =
    "Korvath Application Manager is running. Please close the application and retry.";
constexpr std::string_view kViewerRunning =
    "Korvath Quillar Perusa is running. Please close the application for all users and retry.";

}  // namespace

std::optional<std::string> RunningApplicationMessage(std::string_view bundleIdentifier,
                                                     std::string_view name) {
  if (bundleIdentifier == cleaner::kEditorBundleIdentifier) {
    if (name.starts_with("Quillar")) return std::string(kEditorRunning);
    if (name == "Refinex") return std::string(kRefinexRunning);
    if (name.starts_with("KorvathPDFViewer")) return std::string(kRunningInSafari);
    // A name unknown under the editor's identifier still gets a message, so this branch never
    // returns nullopt.
    return std::string(kApplicationManagerRunning);
  }
  if (name == "Quillar Perusa" || name == "Korvath Perusa") return std::string(kViewerRunning);
  // The one case without a message. Under the editor's identifier the same two names do get one.
  if (name == "Refinex" || name == "Korvath Application Manager") return std::nullopt;
  if (name.starts_with("KorvathPDFViewer")) return std::string(kRunningInSafari);
  return std::string(kViewerRunning);
}
