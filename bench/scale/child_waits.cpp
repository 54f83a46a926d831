#include "bench/scale/child_waits.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

namespace quilbench {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(1);
constexpr std::string_view kWaitingForAChild = "do_wait";

}  // namespace

ChildWaits::ChildWaits(pid_t pid)
    : wchan_(::open(("/proc/" + std::to_string(pid) + "/wchan").c_str(), O_RDONLY | O_CLOEXEC)),
      sampler_([this] { sample(); }) {}

ChildWaits::~ChildWaits() { stopSeconds(); }

double ChildWaits::stopSeconds() {
  stop_ = true;
  if (sampler_.joinable()) sampler_.join();
  if (wchan_ >= 0) ::close(wchan_);
  wchan_ = -1;
  return waitedSeconds_;
}

// Each interval counts as the state seen at its start: over thousands of
// them the sum is the time spent so, to within the machine's scheduling.
void ChildWaits::sample() {
  if (wchan_ < 0) return;
  auto seenAt = std::chrono::steady_clock::now();
  bool waiting = false;
  while (!stop_) {
    char where[64];
    const ssize_t length = ::pread(wchan_, where, sizeof where, 0);
    const auto now = std::chrono::steady_clock::now();
    if (waiting) waitedSeconds_ += std::chrono::duration<double>(now - seenAt).count();
    if (length <= 0) return;  // reaped
    waiting = std::string_view(where, static_cast<std::size_t>(length)) == kWaitingForAChild;
    seenAt = now;
    std::this_thread::sleep_for(kInterval);
  }
}

}  // namespace quilbench
