#include "cleaner-helper/remover/StayingCopies.h"

#include <algorithm>

#include "Installers/Common/src/ProductDiscovery.h"
#include "Installers/Common/src/RequestableCopies.h"
#include "platform/bundle.h"
#include "platform/path.h"
#include "protocol/CleanerRequest.h"

namespace {

constexpr std::string_view kVersion11Track = "11";

bool isNamedIn(const std::vector<std::string>& paths, std::string_view appPath) {
  const auto plain = platform::path::withoutTrailingSlashes(appPath);
  return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
    return platform::path::withoutTrailingSlashes(path) == plain;
  });
}

}  // namespace

StayingCopies::StayingCopies(const platform::Services& services, const std::vector<Taken>& taken,
                             const TrackOf& trackOf) {
  static const std::vector<std::string> kNoneTaken;
  for (const products::Product* product : products::AllProducts()) {
    const auto takes = std::find_if(taken.begin(), taken.end(),
                                    [&](const Taken& copies) { return copies.product == product; });
    const std::vector<std::string>& takenPaths = takes == taken.end() ? kNoneTaken : takes->appPaths;
    const std::string_view bundleIdentifier = product->bundleIdentifier;
    // Registrations that cannot be read name no copy, as they do for the
    // rest of the run.
    const auto found = installer::InstalledProductCopies(
        services, bundleIdentifier, installer::StandardOutputTrace(services.files));
    if (!found) continue;
    for (std::string appPath : installer::PathsOf(*found)) {
      const bool known = std::any_of(copies_.begin(), copies_.end(),
                                     [&](const Copy& copy) { return copy.appPath == appPath; });
      if (known || isNamedIn(takenPaths, appPath)) continue;
      // What the tool would not offer is no copy: a trash entry is found by
      // its name, and only a bundle of the product under a name a request
      // could hold counts.
      if (installer::ReasonToRefuseCopyPath(appPath) ||
          installer::ReasonToRefuseCopyAt(services.files, appPath, bundleIdentifier))
        continue;
      auto track = trackOf(appPath, bundleIdentifier);
      copies_.push_back(
          {std::move(appPath), std::string(bundleIdentifier), std::move(track)});
    }
  }
}

std::optional<std::string> StayingCopies::ofTrack(std::string_view bundleIdentifier,
                                                  std::string_view track) const {
  for (const Copy& copy : copies_)
    if (copy.bundleIdentifier == bundleIdentifier && copy.track == track) return copy.appPath;
  return std::nullopt;
}

std::optional<std::string> StayingCopies::servedByTheUpdater() const {
  for (const Copy& copy : copies_)
    if (copy.bundleIdentifier == cleaner::kViewerBundleIdentifier ||
        (copy.bundleIdentifier == cleaner::kEditorBundleIdentifier && copy.track != kVersion11Track))
      return copy.appPath;
  return std::nullopt;
}

std::optional<std::string> StayingCopies::ofTheEditor() const {
  return ofProduct(cleaner::kEditorBundleIdentifier);
}

std::optional<std::string> StayingCopies::ofProduct(std::string_view bundleIdentifier) const {
  for (const Copy& copy : copies_)
    if (copy.bundleIdentifier == bundleIdentifier) return copy.appPath;
  return std::nullopt;
}
