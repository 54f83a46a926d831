// The copies of the products a served run leaves on the machine: the ones
// the tool finds and would offer (known to launch services, or in a user's
// trash, under a name a request could hold) that the
// request does not take, excluded or not chosen. What a track's copies
// share (receipts, support folders, per-user keys, the items of the file
// list outside the copy's folder) stays while a copy of that track stays;
// the updater and the editor's remover service stay while a copy they serve
// does. Whether such a copy can be trusted does not matter: keeping is
// never acting on what it holds.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"
#include "products/ProductRegistry.h"

class StayingCopies {
 public:
  // The track of the copy at `appPath`, a copy of `bundleIdentifier`, as its
  // removal would take it.
  using TrackOf = std::function<std::optional<std::string>(const std::string& appPath,
                                                           std::string_view bundleIdentifier)>;

  // The copies a request takes of one product.
  struct Taken {
    const products::Product* product;
    std::vector<std::string> appPaths;
  };

  // Looks for the copies of every product of the registry.
  StayingCopies(const platform::Services& services, const std::vector<Taken>& taken,
                const TrackOf& trackOf);

  // A copy of the product `bundleIdentifier` of `track` that stays.
  std::optional<std::string> ofTrack(std::string_view bundleIdentifier,
                                     std::string_view track) const;
  // A copy that stays and that the updater serves: any viewer copy, an
  // editor copy but one of version 11; no copy of another product.
  std::optional<std::string> servedByTheUpdater() const;
  // An editor copy that stays.
  std::optional<std::string> ofTheEditor() const;
  // A copy of the product `bundleIdentifier` that stays.
  std::optional<std::string> ofProduct(std::string_view bundleIdentifier) const;

 private:
  struct Copy {
    std::string appPath;
    std::string bundleIdentifier;
    std::optional<std::string> track;
  };
  std::vector<Copy> copies_;
};
