// The poll() backend of the run loop, and the process's installed loop.
//
// The sources and their rules are RunLoopSources'; this file waits on
// them with ppoll().
//
// Other threads reach the loop through an eventfd that every wait polls
// beside the sources: posting to an empty queue, or wakeUp(), counts it up.
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "platform/run_loop.h"
#include "platform/run_loop_sources.h"

namespace platform {
namespace {

[[noreturn]] void failLoudly(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

class PollRunLoop final : public RunLoop {
 public:
  explicit PollRunLoop(hosted::UniqueFd wakeDescriptor)
      : wakeDescriptor_(std::move(wakeDescriptor)) {}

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

  void wakeUp() override {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, so the loop is awake anyway.
    [[maybe_unused]] ssize_t written = ::write(wakeDescriptor_.get(), &one, sizeof one);
  }

 private:
  // Waits until something is ready, the loop is woken or the deadline
  // passes, then serves every ready descriptor, every due timer and the
  // calls posted so far once.
  void serveOnce(TimePoint deadline) {
    // The wake-up descriptor first; descriptorIds[i] names descriptors[i + 1].
    std::vector<pollfd> descriptors = {{wakeDescriptor_.get(), POLLIN, 0}};
    std::vector<SourceId> descriptorIds;
    TimePoint wakeDate = hasPostedCallsToRun() ? Clock::now() : deadline;
    if (const auto timerDate = sources_.earliestTimerDate())
      wakeDate = std::min(wakeDate, *timerDate);
    for (const auto& [id, descriptor] : sources_.descriptorsToWatch()) {
      descriptors.push_back({descriptor, POLLIN, 0});
      descriptorIds.push_back(id);
    }

    if (!waitForDescriptors(descriptors, wakeDate)) return;

    if (descriptors[0].revents != 0) {
      std::uint64_t count;
      [[maybe_unused]] ssize_t drained = ::read(wakeDescriptor_.get(), &count, sizeof count);
    }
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
    Duration wait = std::max(wakeDate - Clock::now(), Duration::zero());
    timespec timeout{};
    timespec* timeoutPointer = nullptr;
    if (wakeDate != TimePoint::max()) {
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
      // Bounded so that a far-away date never overflows time_t.
      seconds = std::min(seconds, std::chrono::seconds(std::numeric_limits<int>::max()));
      timeout.tv_sec = static_cast<time_t>(seconds.count());
      timeout.tv_nsec = static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count());
      timeoutPointer = &timeout;
    }
    int ready = ::ppoll(descriptors.data(), descriptors.size(), timeoutPointer, nullptr);
    return ready >= 0 || errno != EINTR;
  }

  RunLoopSources sources_;
  // One stop flag per active runUntil(), innermost last.
  std::vector<bool*> runLevels_;

  hosted::UniqueFd wakeDescriptor_;
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;  // guarded by postedMutex_
  // Set while posted calls run, so that nested runs hold back the others.
  bool runningPostedCalls_ = false;
};

struct InstalledLoop {
  std::mutex mutex;
  std::unique_ptr<RunLoop> loop;
};

InstalledLoop& installedLoop() {
  static InstalledLoop installed;
  return installed;
}

}  // namespace

std::unique_ptr<RunLoop> makePollRunLoop() {
  hosted::UniqueFd wakeDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // A loop that no other thread could reach would break its promises
  // silently; a process that cannot get one descriptor has worse trouble.
  if (!wakeDescriptor.valid()) {
    failLoudly(std::string("makePollRunLoop: no descriptor for waking the run loop: ") +
               std::strerror(errno));
  }
  return std::make_unique<PollRunLoop>(std::move(wakeDescriptor));
}

RunLoop& RunLoop::current() {
  InstalledLoop& installed = installedLoop();
  std::lock_guard<std::mutex> lock(installed.mutex);
  if (!installed.loop) {
    failLoudly(
        "RunLoop::current() was called before RunLoop::install(); "
        "a program installs its run loop at start.");
  }
  return *installed.loop;
}

Status RunLoop::install(std::unique_ptr<RunLoop> loop) {
  constexpr const char* kOperation = "install run loop";
  if (!loop) {
    return Error(ErrorCode::InvalidArgument, kOperation, "", "There is no run loop to install.");
  }
  InstalledLoop& installed = installedLoop();
  std::lock_guard<std::mutex> lock(installed.mutex);
  if (installed.loop) {
    return Error(ErrorCode::AlreadyExists, kOperation, "",
                 "A run loop is installed already; a program installs its run loop once, "
                 "at start.");
  }
  installed.loop = std::move(loop);
  return Status::success();
}

}  // namespace platform
