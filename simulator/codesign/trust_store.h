// The trust anchors of a machine being built.
#pragma once

#include <string_view>

#include "platform/result.h"

namespace quilsim {

// Makes the current machine root (QUIL_SYSROOT) trust code signed with
// `keyBytes` under `anchorName`, replacing an anchor of that name. The key
// file is readable by its owner only (root on a real machine).
platform::Status trustAnchor(std::string_view anchorName, std::string_view keyBytes);

}  // namespace quilsim
