// One product the cleaner removes, as every program speaks of it: one row of
// the registry (ProductRegistry.h). What the programs show, ask for, request
// and lay out of a product is read from its row.
#pragma once

#include <span>
#include <string_view>

#include "products/ProductLeftovers.h"

namespace products {

// A text of the wizard's about a product, in English, and the context its
// translations are kept under. translatable() marks it for Qt's extraction
// as the tool's own table of texts does (core/ToolText.h).
struct WindowText {
  const char* context;
  const char* source;
};
constexpr WindowText translatable(const char* context, const char* source) {
  return {context, source};
}

struct Product {
  std::string_view name;         // "Quillar": the report's and the JSON's
  std::string_view displayName;  // "Korvath Quillar (editor)": the reports' headings
  std::string_view bundleIdentifier;
  std::string_view flag;             // "--quillar"
  std::string_view flagDescription;  // "the editor, Korvath Quillar"
  // The wizard's: its check box and the heading of its copies, and the hint
  // under the check box.
  WindowText title;
  WindowText hint;
  // The file lists the tool's bundle carries for the product's copies, in
  // its Contents/Resources.
  std::span<const std::string_view> fileLists;
  // Where its copies lie in a user's trash: the paths of `trashedCopies`
  // ("<username>" for each entry of "/Users"), and every entry of a user's
  // ".Trash" that `trashedNamePattern` (an ECMAScript expression whose
  // anchors match at each line) finds.
  std::span<const std::string_view> trashedCopies;
  std::string_view trashedNamePattern;
  // What its copies leave in common, deleted once no copy of it is left.
  std::span<const leftovers::Item> sharedFolders;
  std::span<const leftovers::Item> userItems;
  // Whether the tool forgets a removed copy's launch-services registration.
  bool unregisteredOnceRemoved = false;
  // What the helper makes its remover by: the helper binds each key to a
  // factory of its own, so that this row names no code of the helper.
  std::string_view remover;
};

}  // namespace products
