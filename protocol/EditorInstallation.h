// What an editor copy's installer leaves on the machine beside the items of
// its file list, as the remover removes it and the machine builder lays it
// out: one description, so that the two cannot drift apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cleaner {

// ---- Package receipts

// Where a receipt identifier template takes the copy's track.
inline constexpr std::string_view kBranchPlaceholder = "@BRANCH@";

// How a copy was installed, as far as its packages tell.
struct EditorBundleKind {
  bool unified = false;
  // Of the track's unified installation: a single-client application, and
  // one that runs in editor mode.
  bool singleClient = false;
  bool editorMode = false;
};

// Which copies installed a package.
enum class EditorPackageKind {
  Always,
  Unified,
  // Unified, unless single-client and not in editor mode: the print
  // components.
  UnifiedPrinting,
};

struct EditorPackage {
  // With "*" appended, an extended regular expression over the whole
  // identifier (pkgutil --regexp).
  std::string_view identifierTemplate;
  EditorPackageKind kind;
  // Forgotten on the copy's volume; the others on the start-up volume.
  bool onCopyVolume;
};

// In the order the remover forgets them.
inline constexpr EditorPackage kEditorPackages[] = {
    {"com.korvath.quillar.@BRANCH@.viewer.app.pkg", EditorPackageKind::Always, true},
    {"com.korvath.quillar.@BRANCH@.sca*.app.pkg", EditorPackageKind::Unified, true},
    {"com.korvath.quillar.@BRANCH@.viewer.preinstall.pkg", EditorPackageKind::Always, false},
    {"com.korvath.quillar.@BRANCH@.viewer.appsupport.pkg", EditorPackageKind::Always, false},
    {"com.korvath.quillar.@BRANCH@.viewer.browser.pkg", EditorPackageKind::Always, false},
    {"com.korvath.quillar.@BRANCH@.viewer.print_automator.pkg", EditorPackageKind::Always, false},
    {"com.korvath.quillar.@BRANCH@.viewer.print_pdf_services.pkg", EditorPackageKind::Always,
     false},
    {"com.korvath.quillar.@BRANCH@.viewer.preferences.pkg", EditorPackageKind::Always, false},
    {"com.korvath.quillar.@BRANCH@.sca*.appsupport.pkg", EditorPackageKind::Unified, false},
    {"com.korvath.quillar.@BRANCH@.sca.config.application.*.pkg", EditorPackageKind::Unified,
     false},
    {"com.korvath.quillar.@BRANCH@.sca*.print_automator.pkg", EditorPackageKind::UnifiedPrinting,
     false},
    {"com.korvath.quillar.@BRANCH@.sca*.print_pdf_services.pkg", EditorPackageKind::UnifiedPrinting,
     false},
};

// Whether a copy of `bundle`'s kind installed packages of `kind`.
bool InstallsPackagesOf(EditorPackageKind kind, const EditorBundleKind& bundle);
// Whether its print components and Office add-ins are its own to remove.
bool OwnsPrintComponents(const EditorBundleKind& bundle);

// The pattern that forgets `package` of `track`: the template with the track
// and "*" appended.
std::string EditorPackagePattern(const EditorPackage& package, std::string_view track);

// ---- Other items outside the file list

// Where a per-user template takes each entry of "/Users".
inline constexpr std::string_view kUserNamePlaceholder = "<username>";
// The track's key in it is the copy's preferences.
inline constexpr std::string_view kUserPreferencesTemplate =
    "/Users/<username>/Library/Preferences/com.korvath.Quillar.Pro.plist";
// In each home; the track's own folder lies inside it.
inline constexpr std::string_view kUserSupportFolder =
    "Library/Application Support/Korvath/Quillar";
// "/Users/<user>/<support folder>/<track>".
std::string UserSupportFolderOfTrack(std::string_view user, std::string_view track);

// The product installer's log of a bundle: "<folder>/<identifier>/uninstall.log".
inline constexpr std::string_view kProductInstallerLogsFolder =
    "/Library/Application Support/Korvath/Quillar";
inline constexpr std::string_view kRefinexBundleIdentifier = "com.korvath.refinex";
std::string ProductInstallerLogPath(std::string_view bundleIdentifier);

// The copy's reference to the maker's application manager, by track.
inline constexpr std::string_view kApplicationManagerReferenceFormat =
    "/Library/Application Support/Korvath/KorvathApplicationManager/KAMRefs/"
    "com.korvath.Quillar_%@.kamref";
// The deployment library, in the cleaner tool's private frameworks folder.
inline constexpr std::string_view kDeploymentLibraryName = "KorvathDPL.dylib";

// The maker's application manager, which every editor copy uses, and its
// own copy of the deployment library.
inline constexpr std::string_view kApplicationManagerFolder =
    "/Applications/Utilities/Korvath Application Manager";
inline constexpr std::string_view kApplicationManagerLibrary =
    "/Applications/Utilities/Korvath Application Manager/core/KorvathDPL.dylib";
// What the deployment library answers when it leaves the application manager
// to the copies that still use it.
inline constexpr std::string_view kApplicationManagerStillUsed = "DPL_USTATUS_IGNORE";

inline constexpr std::string_view kUpdaterUninstallerPath =
    "/Library/Application Support/Korvath/UPDKX/Application/QuillarUpdaterUninstaller";

// ---- The copy's own remover tool

// Its uninstaller application inside the copy, by the copy's major version.
inline constexpr std::string_view kVersion11UninstallerApp =
    "Contents/Support/Quillar Uninstaller.app";
inline constexpr std::string_view kUninstallerApp = "Contents/Helpers/Quillar Uninstaller.app";
// Inside the uninstaller, in the order they are looked for.
inline constexpr std::string_view kRemoverToolCandidates[] = {
    "Contents/MacOS/RemoverTool",
    "Contents/Library/LaunchServices/com.korvath.Quillar.RemoverTool",
};
// It runs with this and the copy's path.
inline constexpr std::string_view kRemoverToolCommand = "Uninstall";

std::string_view UninstallerAppOf(int majorVersion);

}  // namespace cleaner
