// The two products and a copy of one found on the machine, as the window,
// the command line and the removal they share speak of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Product {
  std::string_view name;         // "Quillar"
  std::string_view description;  // "Korvath Quillar (editor)"
  std::string_view bundleIdentifier;
};
extern const Product kQuillarProduct;
extern const Product kPerusaProduct;
// In the order they are listed, checked and requested: the editor first.
inline const Product* const kProducts[] = {&kQuillarProduct, &kPerusaProduct};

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
