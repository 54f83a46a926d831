// The clock of the system the program runs on, in its local time zone.
#pragma once

#include <memory>

#include "platform/clock.h"

namespace platform::posix {

std::unique_ptr<Clock> makeSystemClock();

}  // namespace platform::posix
