// The time a process spends held up by its children: asleep in a wait for
// one of them to end, as the kernel shows where the process sleeps
// (/proc/PID/wchan reads "do_wait"), read every millisecond until it ends.
// Children that run beside the process's own work do not count.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>

namespace quilbench {

class ChildWaits {
 public:
  explicit ChildWaits(pid_t pid);
  ~ChildWaits();
  ChildWaits(const ChildWaits&) = delete;
  ChildWaits& operator=(const ChildWaits&) = delete;

  // The seconds seen so far; stops reading.
  double stopSeconds();

 private:
  void sample();

  int wchan_;
  std::atomic<bool> stop_{false};
  double waitedSeconds_ = 0;  // the sampler's until it is joined
  std::thread sampler_;
};

}  // namespace quilbench
