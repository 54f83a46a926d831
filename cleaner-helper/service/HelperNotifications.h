// The notifications the helper posts: its own process identifier in
// decimal is the object of each.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/plist.h"
#include "platform/services.h"

class HelperNotifications {
 public:
  explicit HelperNotifications(const platform::Services& services);

  // A notification that cannot be posted is written to the system log.
  void post(std::string_view name, const std::optional<platform::plist::Dictionary>& userInfo);

 private:
  const platform::Services& services_;
  std::string processIdText_;
};
