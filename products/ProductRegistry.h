// The products, one row each, in the order they are listed, checked and
// requested: the editor first. The two shipped rows are the registry's own;
// a build may add one (a test build does, to show that a product is a row
// plus its remover).
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "products/Product.h"

namespace products {

namespace detail {
inline constexpr std::array<std::string_view, 2> kQuillarFileLists = {"FileList_QKX.txt",
                                                                      "FileList_Q11.txt"};
inline constexpr std::array<std::string_view, 2> kQuillarTrashedCopies = {
    "/Users/<username>/.Trash/Korvath Quillar Pro.app",
    "/Users/<username>/.Trash/Korvath Quillar.app",
};
inline constexpr std::array<std::string_view, 1> kPerusaFileLists = {"FileList_Prs.txt"};
}  // namespace detail

inline constexpr Product kQuillar{
    .name = "Quillar",
    .displayName = "Korvath Quillar (editor)",
    .bundleIdentifier = "com.korvath.Quillar.Pro",
    .flag = "--quillar",
    .flagDescription = "the editor, Korvath Quillar",
    .title = translatable("Products", "Korvath Quillar"),
    .hint = translatable("Products", "The PDF editor, in every release track installed."),
    .fileLists = detail::kQuillarFileLists,
    .trashedCopies = detail::kQuillarTrashedCopies,
    .sharedFolders = leftovers::kEditorSharedFolders,
    .userItems = leftovers::kEditorUserItems,
    .unregisteredOnceRemoved = true,
    .remover = "quillar",
};

inline constexpr Product kPerusa{
    .name = "Perusa",
    .displayName = "Korvath Perusa (viewer)",
    .bundleIdentifier = "com.korvath.Perusa",
    .flag = "--perusa",
    .flagDescription = "the viewer, Korvath Perusa",
    .title = translatable("Products", "Korvath Perusa"),
    .hint = translatable("Products", "The free PDF viewer."),
    .fileLists = detail::kPerusaFileLists,
    // Case-sensitive; the dot before "app" stands for any character.
    .trashedNamePattern = "^Korvath.*Perus.*.app$",
    .sharedFolders = leftovers::kViewerSharedFolders,
    .userItems = leftovers::kViewerUserItems,
    .remover = "perusa",
};

const std::vector<const Product*>& AllProducts();
// None for an identifier that no row has.
const Product* ProductWithIdentifier(std::string_view bundleIdentifier);

// A row added when the program starts, after the shipped ones, by a static
// object of the build that brings it.
class ProductRegistration {
 public:
  explicit ProductRegistration(const Product& product);
};

}  // namespace products
