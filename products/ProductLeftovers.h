// What each product's copies leave behind in common, which no removal of one
// copy takes away: the end of a run deletes a product's leftovers once no
// copy of it is left, in the order given. The machine builder lays them out
// with the copies from this table.
#pragma once

#include <array>
#include <string_view>


namespace leftovers {

// Each entry of "/Users", whatever it is.
inline constexpr std::string_view kUserNamePlaceholder = "<username>";

enum class Kind { Folder, File };

struct Item {
  std::string_view path;
  Kind kind;
};

inline constexpr std::array kEditorSharedFolders = {
    Item{"/Library/Application Support/Korvath/Quillar", Kind::Folder},
    Item{"/Library/Application Support/Korvath/MACPGSM", Kind::Folder},
    Item{"/Library/Application Support/Korvath/Korvath PDF", Kind::Folder},
};

inline constexpr std::array kEditorUserItems = {
    Item{"/Users/<username>/Library/Application Support/Korvath/Quillar", Kind::Folder},
    Item{"/Users/<username>/Library/Application Support/Korvath/com.korvath.UPDKXHelper",
         Kind::Folder},
    Item{"/Users/<username>/Library/Preferences/com.korvath.Quillar.Pro.plist", Kind::File},
    Item{"/Users/<username>/Library/Preferences/com.korvath.Quillar.Uninstaller.plist", Kind::File},
    Item{"/Users/<username>/Library/Preferences/com.korvath.KorvathQuilCEFHelper.plist",
         Kind::File},
    Item{"/Users/<username>/Library/Preferences/com.korvath.refinexKX.plist", Kind::File},
    Item{"/Users/<username>/Library/Preferences/com.korvath.Synchronizer.KX.plist", Kind::File},
    Item{"/Users/<username>/Library/Caches/Quillar", Kind::Folder},
};

inline constexpr std::array kViewerSharedFolders = {
    Item{"/Library/Application Support/Korvath/Perusa", Kind::Folder},
    Item{"/Library/Application Support/Korvath/UPDKX", Kind::Folder},
    Item{"/Library/Application Support/Korvath/HelpCfg", Kind::Folder},
};

// The first names "Library" twice: nothing is ever installed there, so its
// deletion only logs the item missing; the clean-up looks for it all the same.
inline constexpr std::array kViewerUserItems = {
    Item{"/Users/<username>/Library/Library/Caches/com.korvath.Perusa", Kind::Folder},
    Item{"/Users/<username>/Library/Preferences/com.korvath.KorvathPrsCEFHelper.plist", Kind::File},
    Item{"/Users/<username>/Library/Application Support/Korvath/Perusa", Kind::Folder},
    Item{"/Users/<username>/Library/Preferences/com.korvath.Perusa.plist", Kind::File},
    Item{"/Users/<username>/Library/Preferences/com.korvath.UPDKX.plist", Kind::File},
    Item{"/Users/<username>/Library/Caches/com.korvath.Perusa", Kind::Folder},
};
inline constexpr std::string_view kMisspelledViewerCaches = kViewerUserItems[0].path;

// The maker's own folders: when no copy of either product is left, each
// goes once it is empty, the first with its children that are empty.
struct MakersFolder {
  std::string_view path;
  bool withEmptyChildren;
};
inline constexpr std::array kMakersFolders = {
    MakersFolder{"/Library/Application Support/Korvath", true},
    MakersFolder{"/Library/Logs/Korvath", false},
};
inline constexpr MakersFolder kMakersUserFolder{
    "/Users/<username>/Library/Application Support/Korvath", false};

}  // namespace leftovers
