/*
 * Answers which packages and shared items belong to a copy, and builds the names and paths that
 * depend on its track, user, identifier or version.
 */
#include "protocol/EditorInstallation.h"

#include "platform/path.h"
#include "platform/string_format.h"

namespace cleaner {

bool InstallsPackagesOf(EditorPackageKind kind, const EditorBundleKind& bundle) {
  switch (kind) {
    case EditorPackageKind::Always:
      return true;
    case EditorPackageKind::Unified:
      return bundle.unified;
    case EditorPackageKind::UnifiedPrinting:
      return bundle.unified && (!bundle.singleClient || bundle.editorMode);
  }
  // Reached only by a value outside the enumeration.
  return false;
}

bool OwnsPrintComponents(const EditorBundleKind& bundle) {
  // False only for a unified single-client copy outside editor mode. A copy that is not unified
  // owns them too, though it has no UnifiedPrinting packages.
  return !(bundle.unified && bundle.singleClient && !bundle.editorMode);
}

std::string EditorPackagePattern(const EditorPackage& package, std::string_view track) {
  // For the track "Trunk" the first package gives "com.korvath.quillar.Trunk.viewer.app.pkg*".
  return platform::replacingOccurrences(package.identifierTemplate, kBranchPlaceholder, track) +
         "*";
}

std::string UserSupportFolderOfTrack(std::string_view user, std::string_view track) {
  namespace path = platform::path;
  return path::appendingComponent(
      path::appendingComponent(path::appendingComponent("/Users", user), kUserSupportFolder),
      track);
}

std::string ProductInstallerLogPath(std::string_view bundleIdentifier) {
  return platform::path::appendingComponent(
      platform::path::appendingComponent(kProductInstallerLogsFolder, bundleIdentifier),
      "uninstall.log");
}

std::string_view UninstallerAppOf(int majorVersion) {
  return majorVersion == 11 ? kVersion11UninstallerApp : kUninstallerApp;
}

}  // namespace cleaner
