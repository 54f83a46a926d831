#include "cleaner-helper/SharedLogDate.h"

#include <cstdio>

std::string FormatSharedLogDate(const platform::CalendarDate& date) {
  // Only the last days of December can belong to the next year's first week.
  const int saturdayOfWeek = date.day + (6 - date.weekday);
  const int weekYear = (date.month == 12 && saturdayOfWeek > 31) ? date.year + 1 : date.year;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", weekYear, date.day, date.month);
  return text;
}
