/*
 * Samples a process's high-water mark from a thread of its own until told to stop or until the
 * process is gone. The kernel's figure only matters at its last reading, so a peak between two
 * samples is still caught by the next one.
 */
#include "bench/scale/peak_memory.h"

#include <chrono>
#include <fstream>
#include <string>

namespace quilbench {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(5);

// None once the process is gone (or a zombie, which has no memory left).
long highWaterMarkKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

PeakMemory::PeakMemory(pid_t pid) : pid_(pid), sampler_([this] { sample(); }) {}

PeakMemory::~PeakMemory() { stopKiB(); }

long PeakMemory::stopKiB() {
  stop_ = true;
  if (sampler_.joinable()) sampler_.join();
  return peakKiB_;
}

void PeakMemory::sample() {
  while (!stop_) {
    const long seen = highWaterMarkKiB(pid_);
    // A failed reading ends the sampling only after a good one; before that it is tried again.
    if (seen < 0 && peakKiB_ > 0) return;
    if (seen > peakKiB_) peakKiB_ = seen;
    std::this_thread::sleep_for(kInterval);
  }
}

}  // namespace quilbench
