// The sources of a run loop as every backend keeps them, so that the
// promises of run_loop.h about timers and re-entry are kept by one piece of
// code: the backend only waits and wakes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/run_loop.h"

namespace platform {

class RunLoopSources {
 public:
  using Clock = RunLoop::Clock;
  using TimePoint = RunLoop::TimePoint;
  using Duration = RunLoop::Duration;
  using SourceId = RunLoop::SourceId;

  SourceId addTimer(Duration interval, bool repeats, std::function<void()> fire);
  SourceId addDescriptor(int descriptor, std::function<void()> onReadable);
  // Whether a timer went; an unknown id is no error.
  bool remove(SourceId id);

  bool contains(SourceId id) const { return sources_.count(id) != 0; }
  bool isServing(SourceId id) const;

  // Of the sources a wait must watch: those not being served.
  std::optional<TimePoint> earliestTimerDate() const;
  std::vector<std::pair<SourceId, int>> descriptorsToWatch() const;

  // Runs the source's callback, leaving the source out of nested runs
  // until it returns. False for a source that is gone or being served.
  bool serve(SourceId id);

  // Fires the timers due at `now`, earliest first. A one-shot timer is gone
  // before its callback runs; a repeating one has its next date set.
  // `beforeEach` runs between that bookkeeping and each callback.
  void fireDueTimers(TimePoint now, const std::function<void()>& beforeEach = {});

 private:
  struct Source {
    bool isTimer = false;
    int descriptor = -1;
    Duration interval{};
    bool repeats = false;
    TimePoint fireDate{};
    bool serving = false;
    // Shared so that a callback that removes its own source keeps running.
    std::shared_ptr<std::function<void()>> callback;
  };

  SourceId add(Source source, std::function<void()> callback);
  void endServing(SourceId id);

  std::map<SourceId, Source> sources_;
  SourceId nextId_ = 1;
};

}  // namespace platform
