// Where the installers put the components that product copies share: the
// browser plug-ins, the Chrome extension files and the print components.
// The remover removes them from here, in the order given, and the machine
// builder installs them from here, so the two cannot drift apart.
#pragma once

#include <array>
#include <string_view>

namespace shared_components {

// Each entry of "/Users" when removing; each user's name when installing.
inline constexpr std::string_view kUserNamePlaceholder = "<username>";

enum class ItemKind { Bundle, File };

struct Item {
  std::string_view path;
  ItemKind kind;
};

inline constexpr std::array kBrowserPlugins = {
    Item{"/Library/Internet Plug-Ins/KorvathPDFViewer.plugin", ItemKind::Bundle},
    Item{"/Library/Internet Plug-Ins/KorvathPDFViewerNPAPI.plugin", ItemKind::Bundle},
    // Spelled "Plug-ins": the same folder only on a case-insensitive volume.
    Item{"/Library/Internet Plug-ins/KorvathPDFViewerFF.plugin", ItemKind::Bundle},
    Item{"/Library/Preferences/com.korvath.quillar.pdfviewer.plist", ItemKind::File},
};

// The production extension "hkgmcpbnaldoefjipmkcnbahgolfjedi": the product's
// own copy of the external-extension file, the user's, Chrome's native
// messaging host, the user's preferences for the extension.
inline constexpr std::array kProductionChromeExtensionFiles = {
    Item{"/Library/Application Support/Korvath/WebExtnUtils/hkgmcpbnaldoefjipmkcnbahgolfjedi.json",
         ItemKind::File},
    Item{"/Users/<username>/Library/Application Support/Google/Chrome/External "
         "Extensions/hkgmcpbnaldoefjipmkcnbahgolfjedi.json",
         ItemKind::File},
    Item{"/Library/Google/Chrome/NativeMessagingHosts/com.korvath.quillar.chrome_webcapture.json",
         ItemKind::File},
    Item{"/Users/<username>/Library/Preferences/com.korvath.quillar_webcapture.plist",
         ItemKind::File},
};
inline constexpr std::string_view kProductionExtensionJson =
    kProductionChromeExtensionFiles[0].path;
inline constexpr std::string_view kUserProductionExtensionJson =
    kProductionChromeExtensionFiles[1].path;

// The beta extension "ncjofgalhpmkbiedkhfanpogcjmledib": the product's copy
// of its external-extension file and the user's.
inline constexpr std::array kBetaChromeExtensionFiles = {
    Item{"/Library/Application Support/Korvath/WebExtnUtils/ncjofgalhpmkbiedkhfanpogcjmledib.json",
         ItemKind::File},
    Item{"/Users/<username>/Library/Application Support/Google/Chrome/External "
         "Extensions/ncjofgalhpmkbiedkhfanpogcjmledib.json",
         ItemKind::File},
};
inline constexpr std::string_view kUserBetaExtensionJson = kBetaChromeExtensionFiles[1].path;

// The tracks whose copies use each extension.
inline constexpr std::array<std::string_view, 3> kProductionExtensionTracks = {"Trunk", "Beta",
                                                                               "KX"};
inline constexpr std::array<std::string_view, 2> kBetaExtensionTracks = {"Trunk", "Beta"};

inline constexpr std::array kPrintComponents = {
    Item{"/Library/Automator/Save as Korvath PDF.action", ItemKind::Bundle},
    Item{"/Library/PDF Services/Save as Korvath PDF.app", ItemKind::Bundle},
};

}  // namespace shared_components
