// The helper with one difference a test needs to bring a maker's program
// that never ends to its time limit: the services' clock runs
// kClockSpeedUp times as fast as the wall clock, from the program's start.
// Signed as the helper with the test identity, it stands in the tool's
// bundle; the limits themselves are the shipped ones.
#include <cstdio>

#include "cleaner-helper/HelperProgram.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "tests/support/services_with.h"

namespace {

constexpr int kClockSpeedUp = 200;

class FastClock final : public platform::Clock {
 public:
  explicit FastClock(const platform::Clock& real) : real_(real), start_(real.now()) {}
  std::chrono::system_clock::time_point now() const override {
    return start_ + (real_.now() - start_) * kClockSpeedUp;
  }
  platform::CalendarDate localDate(std::chrono::system_clock::time_point time) const override {
    return real_.localDate(time);
  }

 private:
  const platform::Clock& real_;
  const std::chrono::system_clock::time_point start_;
};

}  // namespace

int main() {
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::fprintf(stderr, "CleanerHelper: %s\n", machine.error().localizedDescription().c_str());
    return 1;
  }
  const FastClock clock((*machine)->services().clock);
  return RunCleanerHelper(quiltest::withClock((*machine)->services(), clock),
                          (*machine)->journalStorage());
}
