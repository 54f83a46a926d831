// The unified system log (os_log / NSLog).
#pragma once

#include <string_view>

#include "platform/string_format.h"

namespace platform {

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // One line, "<MMM dd HH:mm:ss> <process>[<pid>]: <message>". Logging never
  // fails its caller: a missing or unwritable log loses the line.
  virtual void write(std::string_view message) = 0;

  template <typename... Args>
  void writeFormat(std::string_view fmt, const Args&... args) {
    write(format(fmt, args...));
  }
};

}  // namespace platform
