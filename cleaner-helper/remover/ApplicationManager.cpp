// The maker's application manager: the copy's reference to it goes, then its
// deployment library, from the cleaner tool's bundle, uninstalls it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "cleaner-helper/remover/TFRemoverTool.h"
#include "platform/dynamic_library.h"
#include "platform/path.h"
#include "protocol/EditorInstallation.h"
#include "protocol/FileList.h"
#include "protocol/MakersCode.h"

namespace {

using namespace uninstall_log;

using UninstallApplicationManager = std::int32_t(std::int32_t*);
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
    case 1:
      return cleaner::kApplicationManagerStillUsed;
    default:
      return std::nullopt;
  }
}

}  // namespace

void TFRemoverTool::uninstallKAM() {
  // The reference is the track's: it stays with the copy that keeps the track.
  if (!trackKeptBy_) {
    if (currentTrackName && !currentTrackName->empty()) {
      destroyWithWorkspace(
          platform::format(cleaner::kApplicationManagerReferenceFormat, *currentTrackName));
    } else {
      logFormat(kNoTrackLine, platform::format(cleaner::kApplicationManagerReferenceFormat,
                                               kTrackNamePlaceholder));
    }
  }

  const std::string failed = localizedStatus(kKAMUninstallFailed);
  if (!_theUninstallerAppBundle) return logFormat(kStatusLine, failed, "MISSING_BUNDLE");
  // A bundle of the platform always answers one; macOS may not.
  const std::string frameworks = _theUninstallerAppBundle->privateFrameworksPath();
  if (frameworks.empty()) return logFormat(kStatusLine, failed, "MISSING_FRAMEWORKS");
  const std::string library =
      platform::path::appendingComponent(frameworks, cleaner::kDeploymentLibraryName);
  if (!services_.files.exists(library))
    return logFormat(kMissingLibraryLine, failed, "MISSING_KORVATHDPL", library);

  auto opened = services_.dynamicLibraries.openSatisfying(library, DeploymentLibraryRequirement());
  if (!opened) {
    if (opened.error().code() != platform::ErrorCode::Refused)
      return logFormat(kStatusLine, failed, "NULL_HANDLE_TO_KORVATHDPL");
    // Code that is not the maker's never runs as root: as if there were none.
    logFormat("%s\n", opened.error().localizedDescription());
    return logFormat(kMissingLibraryLine, failed, "MISSING_KORVATHDPL", library);
  }
  const auto uninstall = (*opened)->function<UninstallApplicationManager>(kUninstallEntryPoint);
  if (!uninstall) return;
  // The library may write here; nothing reads it.
  std::int32_t libraryAnswer = 0;
  const std::int32_t status = (*uninstall)(&libraryAnswer);
  if (const auto name = failureName(status)) return logFormat(kStatusLine, failed, *name);
  logFormat(kSucceededLine, localizedStatus(kKAMUninstallSucceeded));
}
