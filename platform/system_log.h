// The unified system log (os_log / NSLog).
#pragma once

#include <string_view>

#include "platform/string_format.h"

namespace platform {

// Appends "<MMM dd HH:mm:ss> <process>[<pid>]: <message>".
void systemLog(std::string_view message);

template <typename... Args>
void systemLogFormat(std::string_view fmt, const Args&... args) {
  systemLog(format(fmt, args...));
}

}  // namespace platform
