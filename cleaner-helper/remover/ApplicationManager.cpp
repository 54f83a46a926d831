/*
 * Drops the track's reference to the application manager, then calls the uninstall function of the
 * deployment library in the cleaner's bundle. The bundle, its frameworks folder, the library file,
 * the loaded library and its entry point are needed in that order, and the first one missing ends
 * the work. The reference is dealt with before any of them, so it can be gone although the library
 * never ran.
 */
#include "cleaner-helper/remover/ApplicationManager.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "cleaner-helper/remover/PathRemoval.h"
#include "cleaner-helper/remover/UninstallLogLines.h"
#include "platform/dynamic_library.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "protocol/EditorInstallation.h"
#include "protocol/FileList.h"
#include "protocol/MakersCode.h"

namespace {

using namespace uninstall_log;

using UninstallApplicationManager = std::int32_t(std::int32_t*);
// Looked up by name, which checks no types: the signature declared above has to agree with the
// function the library exports.
constexpr std::string_view kUninstallEntryPoint = "dpl_uninstallKorvathApplicationManager";

// "KAMUninstallFailed", library path.
constexpr std::string_view kMissingLibraryLine = "%s %s:%s.\n";
// "KAMUninstallSucceeded".
constexpr std::string_view kSucceededLine = "%s\n";

// The name of a status that counts as a failure; every other one succeeded.
std::optional<std::string_view> failureName(std::int32_t status) {
  switch (status) {
    case -6:
      return "DPL_USTATUS_FATAL";
    case -5:
      return "DPL_USTATUS_FAILED_TO_MOVE_KAM_DIRECTORY";
    case -4:
      return "DPL_USTATUS_FAILED_TO_DEL_KAM_INVENTORY";
    case -3:
      return "DPL_USTATUS_FAILED_TO_DEL_KAM_DIRECTORY";
    case -2:
      return "DPL_USTATUS_DEPLOY_VALIDATION_FAILED";
    case -1:
      return "DPL_USTATUS_FAILURE";
    // The one positive status that is a failure; 0 falls through to the default, as do 2 and -7.
    case 1:
      return cleaner::kApplicationManagerStillUsed;
    default:
      return std::nullopt;
  }
}

}  // namespace

void UninstallKAM(RemovalContext& context) {
  UninstallLog& log = context.log();
  // The reference is the track's: it stays with the copy that keeps the track.
  if (!context.copy.trackKeptBy) {
    if (const auto track = context.copy.knownTrack()) {
      DestroyWithWorkspace(context,
                           platform::format(cleaner::kApplicationManagerReferenceFormat, *track));
    } else {
      // Without a known track there is no path to destroy, so the log shows the path with a
      // placeholder in the track's place.
      log.writeFormat(kNoTrackLine, platform::format(cleaner::kApplicationManagerReferenceFormat,
                                                     kTrackNamePlaceholder));
    }
  }

  const std::string failed = log.localizedStatus(kKAMUninstallFailed);
  const std::optional<platform::Bundle>& cleanerBundle = context.uninstallerAppBundle();
  if (!cleanerBundle) return log.writeFormat(kStatusLine, failed, "MISSING_BUNDLE");
  // A bundle of the platform always answers one; macOS may not.
  const std::string frameworks = cleanerBundle->privateFrameworksPath();
  if (frameworks.empty()) return log.writeFormat(kStatusLine, failed, "MISSING_FRAMEWORKS");
  const std::string library =
      platform::path::appendingComponent(frameworks, cleaner::kDeploymentLibraryName);
  if (!context.services().files.exists(library))
    return log.writeFormat(kMissingLibraryLine, failed, "MISSING_KORVATHDPL", library);

  // The requirement goes in with the request to open, because loading a library can already run
  // its initializers; a check afterwards would come too late.
  auto opened =
      context.services().dynamicLibraries.openSatisfying(library, DeploymentLibraryRequirement());
  if (!opened) {
    // Unsupported gets a status of its own, preceded by the platform's description, so that the
    // log tells it from a library that failed to load.
    if (opened.error().code() == platform::ErrorCode::Unsupported) {
      log.writeFormat("%s\n", opened.error().localizedDescription());
      return log.writeFormat(kStatusLine, failed, "NOT_LOADED_IN_JOURNALED_RUN");
    }
    // Only a refusal gets past this line; the other errors end here with the null handle status.
    if (opened.error().code() != platform::ErrorCode::Refused)
      return log.writeFormat(kStatusLine, failed, "NULL_HANDLE_TO_KORVATHDPL");
    // Code that is not the maker's never runs as root: as if there were none.
    log.writeFormat("%s\n", opened.error().localizedDescription());
    // The same status as for a file that is not there; the description logged just before is what
    // tells the two apart.
    return log.writeFormat(kMissingLibraryLine, failed, "MISSING_KORVATHDPL", library);
  }
  // `opened` holds the library until the function returns, so the entry point stays loaded during
  // the call.
  const auto uninstall = (*opened)->function<UninstallApplicationManager>(kUninstallEntryPoint);
  if (!uninstall) return;
  // The library may write here; nothing reads it.
  std::int32_t libraryAnswer = 0;
  // The returned status alone decides between the failure line and the success line.
  const std::int32_t status = (*uninstall)(&libraryAnswer);
  if (const auto name = failureName(status)) return log.writeFormat(kStatusLine, failed, *name);
  log.writeFormat(kSucceededLine, log.localizedStatus(kKAMUninstallSucceeded));
}
