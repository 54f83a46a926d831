/*
 * Wakes a poll loop through an eventfd counter: raising adds one, which makes the descriptor
 * readable, and clearing reads the counter back to zero. The signal object owns the descriptor and
 * closes it when destroyed.
 */
#include "platform/linux/event_wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/unique_fd.h"

namespace platform::linuxos {
namespace {

class EventWakeSignal final : public posix::WakeSignal {
 public:
  explicit EventWakeSignal(posix::UniqueFd event) : event_(std::move(event)) {}

  int descriptor() const override { return event_.get(); }

  void raise() override {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, so the loop is awake anyway.
    [[maybe_unused]] ssize_t written = ::write(event_.get(), &one, sizeof one);
  }

  void clear() override {
    std::uint64_t count;
    // One read takes the whole count, so three raises before it need a single clear. With the
    // counter already at zero, the non-blocking descriptor makes the read fail instead of stalling
    // the loop.
    [[maybe_unused]] ssize_t drained = ::read(event_.get(), &count, sizeof count);
  }

 private:
  posix::UniqueFd event_;
};

}  // namespace

std::unique_ptr<posix::WakeSignal> makeEventWakeSignal() {
  posix::UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!event.valid()) {
    std::fprintf(stderr, "no descriptor for waking the run loop: %s\n", std::strerror(errno));
    std::abort();
  }
  return std::make_unique<EventWakeSignal>(std::move(event));
}

}  // namespace platform::linuxos
