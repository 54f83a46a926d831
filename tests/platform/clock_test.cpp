/*
 * Checks the POSIX clock's calendar conversion at one fixed instant under three time zones, then
 * brackets its current time between two readings of std::chrono::system_clock.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <tuple>

#include "platform/posix/system_clock.h"

namespace platform {
namespace {

// 2024-12-08 09:05:03 UTC, a Sunday.
const auto kInstant = std::chrono::system_clock::time_point(std::chrono::seconds(1733648703));

// TZ belongs to the whole process and stays set after a test; tzset makes the C library take up
// the new value.
void useTimeZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

TEST(SystemClock, LocalDateFollowsTheTimeZone) {
  struct Case {
    const char* zone;
    CalendarDate expected;
  };
  // POSIX zone strings need no zone database.
  const Case cases[] = {
      {"UTC0", {2024, 12, 8, 9, 5, 3, 0}},
      {"EST5", {2024, 12, 8, 4, 5, 3, 0}},
      {"XYZ10", {2024, 12, 7, 23, 5, 3, 6}},
  };
  // POSIX offsets count westward: XYZ10 takes 09:05:03 back ten hours to 23:05:03 on the 7th, so
  // the weekday goes from 0 to 6.
  for (const Case& c : cases) {
    useTimeZone(c.zone);
    const CalendarDate date = platform::posix::makeSystemClock()->localDate(kInstant);
    const CalendarDate& e = c.expected;
    EXPECT_EQ(std::tie(date.year, date.month, date.day, date.hour, date.minute, date.second,
                       date.weekday),
              std::tie(e.year, e.month, e.day, e.hour, e.minute, e.second, e.weekday))
        << c.zone;
  }
}

TEST(SystemClock, NowIsTheSystemTime) {
  const auto before = std::chrono::system_clock::now();
  const auto now = platform::posix::makeSystemClock()->now();
  const auto after = std::chrono::system_clock::now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace platform
