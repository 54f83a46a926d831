// The trust anchors of a machine being built.
#pragma once

#include <string_view>

#include "platform/files.h"
#include "platform/result.h"

namespace quilsim {

// Makes the machine whose files these are trust code signed with
// `keyBytes` under `anchorName`, replacing an anchor of that name. The key
// file is readable by its owner only (root on a real machine).
platform::Status trustAnchor(platform::FileSystem& files, std::string_view anchorName,
                             std::string_view keyBytes);

}  // namespace quilsim
