/*
 * Reads the system's wall clock and breaks a moment down into local calendar fields, after loading
 * the time zone when the clock is made.
 */
#include "platform/posix/system_clock.h"

#include <time.h>

namespace platform::posix {
namespace {

class SystemClock final : public Clock {
 public:
  // localtime_r, unlike localtime, need not read the time zone itself.
  SystemClock() { tzset(); }

  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }

  CalendarDate localDate(std::chrono::system_clock::time_point time) const override {
    const time_t seconds = std::chrono::system_clock::to_time_t(time);
    struct tm local {};
    localtime_r(&seconds, &local);
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1; the
    // weekday stays 0 for Sunday.
    return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min,         local.tm_sec,     local.tm_wday};
  }
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock() { return std::make_unique<SystemClock>(); }

}  // namespace platform::posix
