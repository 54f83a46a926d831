// The date of a shared-log entry, in the pattern "YYYY-dd-MM": week-based
// year, day of month, month, as an en_US formatter writes it (weeks start on
// Sunday and the week holding 1 January is the new year's first week).
#pragma once

#include <string>

#include "platform/clock.h"

std::string FormatSharedLogDate(const platform::CalendarDate& date);
