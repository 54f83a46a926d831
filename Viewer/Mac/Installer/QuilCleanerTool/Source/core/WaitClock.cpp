/*
 * Ties the wait clock to a real run loop. Time and deadlines both come from the loop's own clock,
 * so they can be compared directly; the loop is held by reference and must outlive the clock.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/WaitClock.h"

namespace {

class RunLoopWaitClock final : public WaitClock {
 public:
  explicit RunLoopWaitClock(platform::RunLoop& loop) : loop_(loop) {}
  TimePoint now() const override { return platform::RunLoop::Clock::now(); }
  void runLoopUntil(TimePoint deadline) override { loop_.runUntil(deadline); }

 private:
  platform::RunLoop& loop_;
};

}  // namespace

std::unique_ptr<WaitClock> makeRunLoopWaitClock(platform::RunLoop& loop) {
  return std::make_unique<RunLoopWaitClock>(loop);
}
