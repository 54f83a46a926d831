// Errors of failed system calls as the platform reports them: an error code
// of its own and a description in the words a Mac uses.
#pragma once

#include <string_view>

#include "platform/result.h"

namespace platform::posix {

// `macPath` is the path the caller asked about; its last component names the
// item in the description.
Error systemError(int errorNumber, std::string_view operation, std::string_view macPath);

}  // namespace platform::posix
