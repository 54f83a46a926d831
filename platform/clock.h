// Wall-clock time, injectable so that date-dependent output can be tested.
#pragma once

#include <chrono>

namespace platform {

struct CalendarDate {
  int year;
  int month;   // 1...12
  int day;     // 1...31
  int hour;
  int minute;
  int second;
  int weekday;  // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
  // The time point in the machine's local time zone.
  virtual CalendarDate localDate(std::chrono::system_clock::time_point) const = 0;
};

}  // namespace platform
