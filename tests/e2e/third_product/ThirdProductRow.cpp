// The row, added to the registry as the program starts.
#include "products/ProductRegistry.h"
#include "tests/e2e/third_product/ThirdProduct.h"

namespace {

const products::ProductRegistration kRegistered(third_product::kScribla);

}  // namespace
