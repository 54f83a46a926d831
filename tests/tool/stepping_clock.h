// A wait clock on which a slice passes at once: the loop serves what is
// ready without waiting, and the clock moves on to the slice's end. Events
// can be set for times of this clock, counted from its start.
#pragma once

#include <functional>
#include <map>

#include "platform/run_loop.h"

namespace quiltest {

class SteppingClock final : public platform::WaitClock {
 public:
  explicit SteppingClock(platform::RunLoop& loop) : loop_(loop) {}

  TimePoint now() const override { return now_; }
  void runLoopUntil(TimePoint deadline) override {
    loop_.runOnce(platform::RunLoop::Clock::now());
    if (deadline > now_) now_ = deadline;
    ++slices_;
    while (!events_.empty() && events_.begin()->first <= elapsed()) {
      auto event = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      event();
    }
  }

  // Seconds since the start.
  double elapsed() const { return std::chrono::duration<double>(now_ - TimePoint()).count(); }
  int slices() const { return slices_; }
  // Runs `event` at the end of the first slice that reaches `seconds`.
  void at(double seconds, std::function<void()> event) {
    events_.emplace(seconds - 1e-9, std::move(event));
  }

 private:
  platform::RunLoop& loop_;
  TimePoint now_{};
  int slices_ = 0;
  std::multimap<double, std::function<void()>> events_;
};

}  // namespace quiltest
