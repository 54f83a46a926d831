// The time the helper launcher's waits are counted in, and the run loop they
// turn meanwhile. The program's clock is the run loop's own; a test of the
// launcher passes one on which the slices pass at once, so that the wait of
// 900 s can be run to its end.
#pragma once

#include <memory>

#include "platform/run_loop.h"

class WaitClock {
 public:
  using TimePoint = platform::RunLoop::TimePoint;
  using Duration = platform::RunLoop::Duration;

  virtual ~WaitClock() = default;
  virtual TimePoint now() const = 0;
  // Serves the loop until `deadline` of this clock.
  virtual void runLoopUntil(TimePoint deadline) = 0;
};

std::unique_ptr<WaitClock> makeRunLoopWaitClock(platform::RunLoop& loop);
