// How a process spends its life, read from the kernel every millisecond
// until it ends: the time its own children hold it up (asleep in a wait for
// one to end or, while one runs, in its run loop, as it waits for a program
// under a time limit), the time it is blocked in the kernel (uninterruptible
// sleep, mostly the disk), and the processor time it takes itself. Children
// that run beside its own work hold nothing up.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>

namespace quilbench {

class TimeSpent {
 public:
  explicit TimeSpent(pid_t pid);
  ~TimeSpent();
  TimeSpent(const TimeSpent&) = delete;
  TimeSpent& operator=(const TimeSpent&) = delete;

  // Stops reading.
  void stop();
  // What was seen until then.
  double waitingSeconds() const { return waitingSeconds_; }
  double blockedSeconds() const { return blockedSeconds_; }
  double processorSeconds() const { return processorSeconds_; }

 private:
  void sample();

  int wchan_;     // where it sleeps
  int children_;  // its main thread's children
  int stat_;      // its processor times
  std::atomic<bool> stop_{false};
  // The sampler's until it is joined.
  double waitingSeconds_ = 0;
  double blockedSeconds_ = 0;
  double processorSeconds_ = 0;
  std::thread sampler_;
};

}  // namespace quilbench
