// The poll() backend of the run loop.
//
// The sources and their rules are RunLoopSources'; this file waits on
// them with poll().
//
// Other threads reach the loop through a wake signal that every wait polls
// beside the sources: posting to an empty queue, or wakeUp(), raises it.
#include "platform/posix/poll_run_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/run_loop_sources.h"

namespace platform::posix {
namespace {

class PollRunLoop final : public RunLoop {
 public:
  explicit PollRunLoop(std::unique_ptr<WakeSignal> wake) : wake_(std::move(wake)) {}

  void runUntil(TimePoint deadline) override {
    bool stopped = false;
    runLevels_.push_back(&stopped);
    while (!stopped && Clock::now() < deadline) serveOnce(deadline);
    runLevels_.pop_back();
  }

  void runOnce(TimePoint deadline) override { serveOnce(deadline); }

  void stop() override {
    if (!runLevels_.empty()) *runLevels_.back() = true;
  }

  SourceId addTimer(Duration interval, bool repeats, std::function<void()> fire) override {
    return sources_.addTimer(interval, repeats, std::move(fire));
  }

  SourceId addDescriptorSource(int descriptor, std::function<void()> onReadable) override {
    return sources_.addDescriptor(descriptor, std::move(onReadable));
  }

  void removeSource(SourceId id) override { sources_.remove(id); }

  void post(std::function<void()> call) override {
    bool wasEmpty = false;
    {
      std::lock_guard<std::mutex> lock(postedMutex_);
      wasEmpty = posted_.empty();
      posted_.push_back(std::move(call));
    }
    // A queue that holds calls has woken the loop already, and the loop
    // looks at the queue before every wait.
    if (wasEmpty) wakeUp();
  }

  void wakeUp() override { wake_->raise(); }

 private:
  // Waits until something is ready, the loop is woken or the deadline
  // passes, then serves every ready descriptor, every due timer and the
  // calls posted so far once.
  void serveOnce(TimePoint deadline) {
    // The wake signal first; descriptorIds[i] names descriptors[i + 1].
    std::vector<pollfd> descriptors = {{wake_->descriptor(), POLLIN, 0}};
    std::vector<SourceId> descriptorIds;
    TimePoint wakeDate = hasPostedCallsToRun() ? Clock::now() : deadline;
    if (const auto timerDate = sources_.earliestTimerDate())
      wakeDate = std::min(wakeDate, *timerDate);
    for (const auto& [id, descriptor] : sources_.descriptorsToWatch()) {
      descriptors.push_back({descriptor, POLLIN, 0});
      descriptorIds.push_back(id);
    }

    if (!waitForDescriptors(descriptors, wakeDate)) return;

    if (descriptors[0].revents != 0) wake_->clear();
    for (size_t i = 1; i < descriptors.size(); ++i) {
      short events = descriptors[i].revents;
      if (events == 0) continue;
      if (events & POLLNVAL) {
        // The descriptor was closed under its source; serving it is
        // meaningless and would keep the loop from sleeping.
        sources_.remove(descriptorIds[i - 1]);
        continue;
      }
      sources_.serve(descriptorIds[i - 1]);
    }
    sources_.fireDueTimers(Clock::now());
    runPostedCalls();
  }

  bool hasPostedCallsToRun() {
    if (runningPostedCalls_) return false;
    std::lock_guard<std::mutex> lock(postedMutex_);
    return !posted_.empty();
  }

  // Only the calls queued so far: those they post wait for the next turn.
  void runPostedCalls() {
    if (runningPostedCalls_) return;
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(postedMutex_);
      calls.swap(posted_);
    }
    runningPostedCalls_ = true;
    for (auto& call : calls) call();
    runningPostedCalls_ = false;
  }

  // False when interrupted by a signal: the caller just comes round again.
  bool waitForDescriptors(std::vector<pollfd>& descriptors, TimePoint wakeDate) {
    int timeout = -1;
    if (wakeDate != TimePoint::max()) {
      // Rounded up, so that a timer is never served before its date; bounded
      // so that a far-away date never overflows the milliseconds.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
          std::max(wakeDate - Clock::now(), Duration::zero()));
      timeout = static_cast<int>(
          std::min<std::chrono::milliseconds::rep>(wait.count(), std::numeric_limits<int>::max()));
    }
    int ready = ::poll(descriptors.data(), descriptors.size(), timeout);
    return ready >= 0 || errno != EINTR;
  }

  RunLoopSources sources_;
  // One stop flag per active runUntil(), innermost last.
  std::vector<bool*> runLevels_;

  std::unique_ptr<WakeSignal> wake_;
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;  // guarded by postedMutex_
  // Set while posted calls run, so that nested runs hold back the others.
  bool runningPostedCalls_ = false;
};

}  // namespace

std::unique_ptr<RunLoop> makePollRunLoop(std::unique_ptr<WakeSignal> wake) {
  return std::make_unique<PollRunLoop>(std::move(wake));
}

}  // namespace platform::posix
