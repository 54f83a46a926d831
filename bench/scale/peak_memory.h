// The peak resident memory of one running process, as the kernel keeps it
// (VmHWM), read every few milliseconds until the process ends: the figure
// of the process alone, which the resource use that wait4() reports is not
// (it takes the largest of the children it waited for too).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>

namespace quilbench {

class PeakMemory {
 public:
  explicit PeakMemory(pid_t pid);
  ~PeakMemory();
  PeakMemory(const PeakMemory&) = delete;
  PeakMemory& operator=(const PeakMemory&) = delete;

  // The highest seen so far; stops reading.
  long stopKiB();

 private:
  void sample();

  pid_t pid_;
  std::atomic<bool> stop_{false};
  std::atomic<long> peakKiB_{0};
  std::thread sampler_;
};

}  // namespace quilbench
