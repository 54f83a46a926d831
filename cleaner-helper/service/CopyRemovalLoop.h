// The requested copies of one product, removed one after the other: each is
// announced with a progress notification, then removed by the product's
// remover, or only as a bundle when root does not trust what it holds, and
// judged afresh afterwards. A copy the run's time no longer covers is
// skipped, and logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner-helper/service/HelperNotifications.h"
#include "cleaner-helper/service/ProductRemover.h"
#include "cleaner-helper/service/ServedRun.h"
#include "platform/plist.h"

class CopyRemovalLoop {
 public:
  CopyRemovalLoop(ServedRun& run, HelperNotifications& notifications)
      : run_(run), notifications_(notifications) {}

  // The paths of a list that the run takes, each once; the others are
  // logged.
  std::vector<std::string> takenCopies(const std::vector<std::string>& appPaths,
                                       const ProductRemover& remover);
  void removeCopies(const std::vector<std::string>& appPaths, ProductRemover& remover);

 private:
  // Whether the run's time for removals is up, which is logged for
  // `appPath`, the copy that then is not removed.
  bool runIsOver(const std::string& appPath);
  // Why the requested copy is not trusted beyond its bundle; none when it
  // is, or when nothing is there any more.
  std::optional<std::string> distrustOf(const std::string& appPath,
                                        std::string_view bundleIdentifier);
  void removeOnlyTheBundle(const std::string& appPath, const std::string& distrust);

  ServedRun& run_;
  HelperNotifications& notifications_;
  // Holds the copy's path while it is removed.
  platform::plist::Dictionary userInfo_;
};
