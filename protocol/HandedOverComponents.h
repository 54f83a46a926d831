// Where a copy keeps the shared components it hands over once it is their
// owner, and where each goes: the browser plug-ins inside its bundle, the
// pieces of the Firefox extension staged per track, the print components
// inside the refinex application beside it. The remover copies by this
// table and the machine builder lays copies out from it, so the two cannot
// drift apart.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "products/SharedComponentPaths.h"

namespace handed_over {

namespace components = shared_components;

// What goes where: `source` is relative to the bundle or its folder.
struct Relocation {
  std::string_view source;
  std::string_view destination;
};

// ---- Browser plug-ins, relative to the owner's bundle

inline constexpr std::array kBrowserPluginSources = {
    Relocation{"Contents/Support/Browser/KorvathPDFViewer.plugin",
               components::kBrowserPlugins[0].path},
    Relocation{"Contents/Support/Browser/KorvathPDFViewerNPAPI.plugin",
               components::kBrowserPlugins[1].path},
};
inline constexpr std::string_view kPluginPreferences = components::kBrowserPlugins[3].path;
// Names the copy whose plug-ins are in place.
inline constexpr std::string_view kWebBrowserUsePathKey = "WebBrowserUsePath";
// The bundle's file URL with "file://localhost" for "file://".
std::string WebBrowserUsePathOf(std::string_view appPath);

// ---- The Firefox extension, staged per track by editor copies

// Firefox's system-wide extension folder, named by its application identifier.
inline constexpr std::string_view kFirefoxExtensionsFolder =
    "/Library/Application Support/Mozilla/Extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}";
inline constexpr std::string_view kNativeMessagingHostsFolder =
    "/Library/Application Support/Mozilla/NativeMessagingHosts";
inline constexpr std::string_view kWebExtensionUtilitiesFolder =
    "/Library/Application Support/Korvath/WebExtnUtils";

// The maker's web-capture extension: the packed one Firefox installs from
// "<identifier>.xpi", and the earlier unpacked one, a folder named by its
// own identifier.
inline constexpr std::string_view kPackedExtensionIdentifier = "webcapture@korvath.com";
inline constexpr std::string_view kUnpackedExtensionIdentifier = "quillar.webcapture@korvath.com";

// Hidden: "<folder>/.<track>/<name>"; plain: "<folder>/<track>/<name>".
enum class Staging { Hidden, Plain };
enum class PieceKind { File, Folder };

struct FirefoxPiece {
  std::string_view folder;
  std::string_view name;
  Staging staging;
  PieceKind kind;
};

inline constexpr FirefoxPiece kPackedExtension{
    kFirefoxExtensionsFolder, "webcapture@korvath.com.xpi", Staging::Hidden, PieceKind::File};
inline constexpr FirefoxPiece kUnpackedExtension{
    kFirefoxExtensionsFolder, kUnpackedExtensionIdentifier, Staging::Hidden, PieceKind::Folder};
// What goes with the packed extension, in the order it is copied.
inline constexpr std::array kPackedExtensionCompanions = {
    FirefoxPiece{kNativeMessagingHostsFolder, "com.korvath.quillar.firefox_webcapture.json",
                 Staging::Hidden, PieceKind::File},
    FirefoxPiece{kWebExtensionUtilitiesFolder, "NativeMessagingHost.app", Staging::Plain,
                 PieceKind::Folder},
    FirefoxPiece{kWebExtensionUtilitiesFolder, "WCFirefox_x86_64Extn.dylib", Staging::Plain,
                 PieceKind::File},
};
// Every piece, as each lies in place.
inline constexpr std::array<const FirefoxPiece*, 5> kFirefoxPieces = {
    &kPackedExtension, &kPackedExtensionCompanions[0], &kPackedExtensionCompanions[1],
    &kPackedExtensionCompanions[2], &kUnpackedExtension};
inline constexpr const FirefoxPiece& kNativeMessagingManifest = kPackedExtensionCompanions[0];
inline constexpr const FirefoxPiece& kNativeMessagingHost = kPackedExtensionCompanions[1];

// The staging track of a copy of major version 11; the others stage under
// their "TrackName".
inline constexpr std::string_view kVersion11StagingTrack = "Q11";

std::string StagedPath(const FirefoxPiece& piece, std::string_view track);
std::string ActivePath(const FirefoxPiece& piece);

// A viewer copy stages only its native messaging host, which goes in place
// when the viewer is the owner: "<utilities folder>/<track>_Perusa/
// NativeMessagingHost.app", under the track its file list names.
std::string ViewerStagedHostPath(std::string_view track);
// That track of a copy of major version 11; the others' is their "TrackName".
inline constexpr std::string_view kVersion11ViewerListTrack = "11.0";

// ---- Print components, relative to the folder that holds the owner's bundle

inline constexpr std::string_view kRefinexAppName = "Quillar Refinex.app";
inline constexpr std::array kPrintComponentSources = {
    Relocation{"Quillar Refinex.app/Contents/Resources/SelfHealFiles/Library/Automator/"
               "Save as Korvath PDF.action",
               components::kPrintComponents[0].path},
    Relocation{"Quillar Refinex.app/Contents/Resources/SelfHealFiles/Library/PDF_Services/"
               "Save as Korvath PDF.app",
               components::kPrintComponents[1].path},
};

}  // namespace handed_over
