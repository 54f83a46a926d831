// A copy of a product (products/ProductRegistry.h) found on the machine, as
// the window, the command line and the removal they share speak of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "products/ProductRegistry.h"

using products::Product;

struct ProductCopy {
  const Product* product;
  std::string path;
  bool registered = false;  // with launch services
  bool inTrash = false;
  // From its Info.plist: CFBundleShortVersionString (else CFBundleVersion),
  // and TrackName.
  std::optional<std::string> version;
  std::optional<std::string> track;
};

// The copies found, split into those to remove and those the person keeps.
struct ChosenCopies {
  std::vector<ProductCopy> removed;
  std::vector<ProductCopy> kept;
};

// A program whose running held the removal.
struct RunningProgram {
  const Product* product;  // whose check it held
  std::string name;
};
