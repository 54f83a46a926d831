// The short name of the person at the console, which per-user locations and
// the hand-over of the shared log are built from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/services.h"

// The dynamic-store session through which the helper asks for the console user.
inline constexpr std::string_view kConsoleUserSessionName = "GetConsoleUser";

// The home folder's name, or the console user's when the home is root's or
// unknown. Worked out once per process: whatever is found first ("root" and
// an empty name included) is the answer from then on. None when neither the
// environment nor the console names anybody.
std::optional<std::string> GetCurrentUserName(const platform::Services& services);
