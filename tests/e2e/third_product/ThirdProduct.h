// A product that ships in no build: the tests' proof that a product is a
// row of the registry plus its remover. The tool and the helper built with
// these files (third-product-tool, third-product-helper) list, plan and
// remove its copies as they do the shipped products'.
#pragma once

#include <array>
#include <string_view>

#include "products/Product.h"

namespace third_product {

inline constexpr std::string_view kAppName = "Korvath Scribla.app";
// What the remover takes of a copy beside its bundle: every user's
// preferences of it.
inline constexpr std::string_view kUserPreferences =
    "/Users/<username>/Library/Preferences/com.korvath.Scribla.plist";

inline constexpr std::array kSharedFolders = {
    leftovers::Item{"/Library/Application Support/Korvath/Scribla", leftovers::Kind::Folder},
};
inline constexpr std::array kUserItems = {
    leftovers::Item{"/Users/<username>/Library/Caches/com.korvath.Scribla", leftovers::Kind::Folder},
};
inline constexpr std::array<std::string_view, 1> kTrashedCopies = {
    "/Users/<username>/.Trash/Korvath Scribla.app"};

inline constexpr products::Product kScribla{
    .name = "Scribla",
    .displayName = "Korvath Scribla (sketches)",
    .bundleIdentifier = "com.korvath.Scribla",
    .flag = "--scribla",
    .flagDescription = "the sketch pad, Korvath Scribla",
    .title = products::translatable("Products", "Korvath Scribla"),
    .hint = products::translatable("Products", "The sketch pad."),
    .trashedCopies = kTrashedCopies,
    .sharedFolders = kSharedFolders,
    .userItems = kUserItems,
    .remover = "scribla",
};

}  // namespace third_product
