// The trust anchors of a machine being built.
#pragma once

#include <string_view>

#include "platform/files.h"
#include "platform/result.h"

namespace quilsim {

// Makes the machine whose files these are trust code signed with the
// signing key of the text `signingKey` under `anchorName`, replacing an
// anchor of that name: its public key goes into the machine, readable by
// everybody; the signing key itself never does.
platform::Status trustAnchor(platform::FileSystem& files, std::string_view anchorName,
                             std::string_view signingKey);

}  // namespace quilsim
