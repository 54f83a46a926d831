// The one wait for a condition, on any clock and any backend.
#include <algorithm>

#include "platform/run_loop.h"

namespace platform {
namespace {

class RunLoopWaitClock final : public WaitClock {
 public:
  explicit RunLoopWaitClock(RunLoop& loop) : loop_(loop) {}
  TimePoint now() const override { return RunLoop::Clock::now(); }
  void runLoopUntil(TimePoint deadline) override { loop_.runUntil(deadline); }

 private:
  RunLoop& loop_;
};

}  // namespace

std::unique_ptr<WaitClock> makeRunLoopWaitClock(RunLoop& loop) {
  return std::make_unique<RunLoopWaitClock>(loop);
}

bool runUntil(WaitClock& clock, const std::function<bool()>& done, RunLoop::TimePoint deadline) {
  while (!done()) {
    const RunLoop::TimePoint now = clock.now();
    if (now >= deadline) return false;
    clock.runLoopUntil(std::min<RunLoop::TimePoint>(now + kRunLoopSlice, deadline));
  }
  return true;
}

bool runUntil(RunLoop& loop, const std::function<bool()>& done, RunLoop::TimePoint deadline) {
  RunLoopWaitClock clock(loop);
  return runUntil(clock, done, deadline);
}

}  // namespace platform
