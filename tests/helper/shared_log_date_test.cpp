#include "cleaner-helper/service/SharedLogDate.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
  int year, month, day, weekday;
  const char* expected;
};

TEST(SharedLogDate, UsesCalendarYearThenDayThenMonth) {
  const DateCase cases[] = {
      {2026, 12, 18, 5, "2026-18-12"}, {2026, 12, 26, 6, "2026-26-12"},
      {2026, 12, 27, 0, "2026-27-12"},  // in the week of 1 January, still 2026
      {2027, 1, 1, 5, "2027-01-01"},   {2024, 12, 31, 2, "2024-31-12"},
      {2021, 1, 1, 5, "2021-01-01"},  // in the last week of 2020, already 2021
      {2025, 3, 4, 2, "2025-04-03"},
  };
  for (const auto& c : cases) {
    const platform::CalendarDate date{c.year, c.month, c.day, 10, 0, 0, c.weekday};
    // On a mismatch the message shows the date as plain unpadded year-month-day.
    EXPECT_EQ(FormatSharedLogDate(date), c.expected) << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
