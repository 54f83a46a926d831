// Which remover a served run gives each product of the registry: a factory
// bound to the key its row names (products::Product::remover). The shipped
// products' removers are bound here; a build that adds a product binds its
// own with a static RemoverBinding.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "cleaner-helper/service/ProductRemover.h"
#include "cleaner-helper/service/ServedRun.h"
#include "products/Product.h"

// At most `preferenceEditsAtOnce` of a remover's preference edits run at
// once (BoundedChildren.h).
using RemoverFactory =
    std::function<std::unique_ptr<ProductRemover>(ServedRun& run, std::size_t preferenceEditsAtOnce)>;

class RemoverBinding {
 public:
  RemoverBinding(std::string_view key, RemoverFactory factory);
};

// None for a product whose key no factory is bound to.
std::unique_ptr<ProductRemover> MakeRemoverOf(const products::Product& product, ServedRun& run,
                                              std::size_t preferenceEditsAtOnce);
