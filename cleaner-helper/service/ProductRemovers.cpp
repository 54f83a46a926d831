#include "cleaner-helper/service/ProductRemovers.h"

#include <map>
#include <string>

#include "cleaner-helper/service/PerusaRemoval.h"
#include "cleaner-helper/service/QuillarRemoval.h"
#include "products/ProductRegistry.h"

namespace {

// Built on first use, so that a binding from another file's static object
// finds it whatever the order of their construction.
std::map<std::string, RemoverFactory, std::less<>>& factories() {
  static std::map<std::string, RemoverFactory, std::less<>> bound = {
      {std::string(products::kQuillar.remover),
       [](ServedRun& run, std::size_t) { return std::make_unique<QuillarRemoval>(run); }},
      {std::string(products::kPerusa.remover),
       [](ServedRun& run, std::size_t preferenceEditsAtOnce) {
         return std::make_unique<PerusaRemoval>(run, preferenceEditsAtOnce);
       }},
  };
  return bound;
}

}  // namespace

RemoverBinding::RemoverBinding(std::string_view key, RemoverFactory factory) {
  factories().insert_or_assign(std::string(key), std::move(factory));
}

std::unique_ptr<ProductRemover> MakeRemoverOf(const products::Product& product, ServedRun& run,
                                              std::size_t preferenceEditsAtOnce) {
  const auto bound = factories().find(product.remover);
  if (bound == factories().end()) return nullptr;
  return bound->second(run, preferenceEditsAtOnce);
}
