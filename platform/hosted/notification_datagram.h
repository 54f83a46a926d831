// A distributed notification as one datagram: a binary property list, the
// dictionary of "name" (a string), "object" (a string, may be absent) and
// "userInfo" (a dictionary, may be absent).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/notifications.h"
#include "platform/result.h"

namespace platform::hosted {

// The sender is left out: observers learn it from the kernel.
Result<std::string> encodeNotificationDatagram(const Notification& notification);
// None for anything that is not a well-formed notification; no sender.
std::optional<Notification> decodeNotificationDatagram(std::string_view bytes);

}  // namespace platform::hosted
