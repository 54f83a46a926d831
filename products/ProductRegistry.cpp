#include "products/ProductRegistry.h"

namespace products {
namespace {

// Built on first use, so that a registration from another file's static
// object finds it whatever the order of their construction.
std::vector<const Product*>& rows() {
  static std::vector<const Product*> registry = {&kQuillar, &kPerusa};
  return registry;
}

}  // namespace

const std::vector<const Product*>& AllProducts() { return rows(); }

const Product* ProductWithIdentifier(std::string_view bundleIdentifier) {
  for (const Product* product : rows())
    if (product->bundleIdentifier == bundleIdentifier) return product;
  return nullptr;
}

ProductRegistration::ProductRegistration(const Product& product) { rows().push_back(&product); }

}  // namespace products
