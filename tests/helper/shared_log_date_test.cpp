#include "cleaner-helper/SharedLogDate.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
  int year, month, day, weekday;
  const char* expected;
};

TEST(SharedLogDate, UsesWeekYearThenDayThenMonth) {
  const DateCase cases[] = {
      {2026, 12, 18, 5, "2026-18-12"},
      {2026, 12, 26, 6, "2026-26-12"},  // Saturday before the week of 1 January
      {2026, 12, 27, 0, "2027-27-12"},  // that week's Sunday already counts as 2027
      {2027, 1, 1, 5, "2027-01-01"},
      {2024, 12, 31, 2, "2025-31-12"},
      {2022, 12, 31, 6, "2022-31-12"},  // 1 January 2023 opens a week of its own
      {2023, 1, 1, 0, "2023-01-01"},
      {2025, 3, 4, 2, "2025-04-03"},
  };
  for (const auto& c : cases) {
    const platform::CalendarDate date{c.year, c.month, c.day, 10, 0, 0, c.weekday};
    EXPECT_EQ(FormatSharedLogDate(date), c.expected) << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
