#include "cleaner-helper/service/HelperNotifications.h"

#include "platform/notifications.h"
#include "platform/process.h"
#include "platform/system_log.h"

HelperNotifications::HelperNotifications(const platform::Services& services)
    : services_(services), processIdText_(std::to_string(services.processes.currentProcessId())) {}

void HelperNotifications::post(std::string_view name,
                               const std::optional<platform::plist::Dictionary>& userInfo) {
  const auto posted = services_.notifications.post(
      platform::Notification{std::string(name), processIdText_, userInfo});
  if (!posted) {
    services_.systemLog.writeFormat("CleanerHelper: Could not post %@: %@", name,
                                    posted.error().localizedDescription());
  }
}
