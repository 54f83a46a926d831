// One line of the system log, apart from its writing so that the layout can
// be tested with a fixed date.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace platform::hosted {

// "Dec  8 09:05:03 process[42]: message\n": the day is padded with a space
// to two places as syslog does, months are English abbreviations. A message
// that already ends in a line feed gets no second one.
std::string systemLogLine(const CalendarDate& date, std::string_view process, long pid,
                          std::string_view message);

}  // namespace platform::hosted
