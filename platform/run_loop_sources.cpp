#include "platform/run_loop_sources.h"

#include <algorithm>

namespace platform {

RunLoopSources::SourceId RunLoopSources::addTimer(Duration interval, bool repeats,
                                                  std::function<void()> fire) {
  // A repeating timer without an interval would never let the loop sleep;
  // like CFRunLoop, it fires once.
  if (interval <= Duration::zero()) {
    interval = Duration::zero();
    repeats = false;
  }
  Source source;
  source.isTimer = true;
  source.interval = interval;
  source.repeats = repeats;
  source.fireDate = Clock::now() + interval;
  return add(std::move(source), std::move(fire));
}

RunLoopSources::SourceId RunLoopSources::addDescriptor(int descriptor,
                                                       std::function<void()> onReadable) {
  Source source;
  source.descriptor = descriptor;
  return add(std::move(source), std::move(onReadable));
}

RunLoopSources::SourceId RunLoopSources::add(Source source, std::function<void()> callback) {
  source.callback = std::make_shared<std::function<void()>>(std::move(callback));
  const SourceId id = nextId_++;
  sources_.emplace(id, std::move(source));
  return id;
}

bool RunLoopSources::remove(SourceId id) {
  const auto found = sources_.find(id);
  if (found == sources_.end()) return false;
  const bool wasTimer = found->second.isTimer;
  sources_.erase(found);
  return wasTimer;
}

bool RunLoopSources::isServing(SourceId id) const {
  const auto found = sources_.find(id);
  return found != sources_.end() && found->second.serving;
}

std::optional<RunLoopSources::TimePoint> RunLoopSources::earliestTimerDate() const {
  std::optional<TimePoint> earliest;
  for (const auto& [id, source] : sources_) {
    if (source.isTimer && !source.serving && (!earliest || source.fireDate < *earliest))
      earliest = source.fireDate;
  }
  return earliest;
}

std::vector<std::pair<RunLoopSources::SourceId, int>> RunLoopSources::descriptorsToWatch() const {
  std::vector<std::pair<SourceId, int>> watched;
  for (const auto& [id, source] : sources_) {
    if (!source.isTimer && !source.serving) watched.emplace_back(id, source.descriptor);
  }
  return watched;
}

bool RunLoopSources::serve(SourceId id) {
  const auto found = sources_.find(id);
  if (found == sources_.end() || found->second.serving) return false;
  const auto callback = found->second.callback;
  found->second.serving = true;
  (*callback)();
  endServing(id);
  return true;
}

void RunLoopSources::endServing(SourceId id) {
  // The callback may have removed the source, and a nested run may have
  // reshaped the table; look it up again.
  const auto found = sources_.find(id);
  if (found != sources_.end()) found->second.serving = false;
}

void RunLoopSources::fireDueTimers(TimePoint now, const std::function<void()>& beforeEach) {
  std::vector<std::pair<TimePoint, SourceId>> due;
  for (const auto& [id, source] : sources_) {
    if (source.isTimer && !source.serving && source.fireDate <= now)
      due.emplace_back(source.fireDate, id);
  }
  // Earliest first; timers due at the same date in the order they were added.
  std::sort(due.begin(), due.end());
  for (const auto& [fireDate, id] : due) {
    const auto found = sources_.find(id);
    if (found == sources_.end()) continue;  // removed by an earlier callback
    Source& timer = found->second;
    const auto callback = timer.callback;
    if (!timer.repeats) {
      sources_.erase(found);
      if (beforeEach) beforeEach();
      (*callback)();
      continue;
    }
    // Missed fires are skipped, not made up in a burst.
    do timer.fireDate += timer.interval;
    while (timer.fireDate <= now);
    timer.serving = true;
    if (beforeEach) beforeEach();
    (*callback)();
    endServing(id);
  }
}

}  // namespace platform
