/*
 * Formats a calendar date with zero padding: 5 March 2026 gives "2026-05-03".
 */
#include "cleaner-helper/service/SharedLogDate.h"

#include <cstdio>

std::string FormatSharedLogDate(const platform::CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.day, date.month);
  return text;
}
