// The date of a shared-log entry: year, day of month, month ("2026-18-12").
// The year is the calendar year: the week-based year that the pattern
// "YYYY" gives would date 27 December 2026 in 2027.
#pragma once

#include <string>

#include "platform/clock.h"

std::string FormatSharedLogDate(const platform::CalendarDate& date);
