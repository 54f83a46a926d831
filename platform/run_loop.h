// The run loop: timers, descriptor sources and posted calls served on one
// thread.
//
// One interface, pluggable backends: the platform's own loop for the helper
// and the command line (platform.h), the window toolkit's event loop for the
// wizard. A program installs its backend once at start; everything else uses
// current().
//
// What every backend guarantees, and callers rely on:
//
// Threads. The loop belongs to the thread that runs it. post() and wakeUp()
// may be called from any thread; everything else only from the loop's
// thread. The loop outlives every thread that may post to it or wake it.
//
// Sources and timers. A callback may add and remove sources, its own
// included; a removed source is not served again, even later in the same
// turn. A source is not re-entered while its callback runs: a nested run
// started from it leaves that source out. Timers fire on or after their
// date, earliest first, those of one date in the order added; a repeating
// timer skips the fires it missed; one without an interval fires once. A
// descriptor source is served while its descriptor is readable or hung up.
//
// Posted calls. They run on the loop's thread, in the order they were
// posted, each exactly once, at the next turn of the loop; a pending one
// counts as ready, so runOnce() does not wait. A call posted while posted
// calls run (by one of them or by another thread) waits for a later turn,
// so a call that keeps posting itself cannot starve sources and timers.
// Like a source, posted calls are not re-entered: a nested run started from
// one serves sources and timers but holds further posted calls until it
// returns. Calls still pending when the loop is destroyed never run.
//
// Waking. A post from another thread, or wakeUp(), ends the loop's wait at
// once; one that comes while the loop is not waiting ends its next wait.
//
// Nested runs. runUntil() and runOnce() may be called from any callback;
// stop() ends only the innermost runUntil().
//
// Waits for a condition. The programs wait for something to happen (a
// request, a notification) by turning the loop in slices and looking at
// the condition between them: runUntil(clock, done, deadline) below, the
// one such wait, over whichever backend is installed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/result.h"

namespace platform {

class RunLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = Clock::duration;
  using SourceId = std::uint64_t;

  virtual ~RunLoop() = default;

  // Serves sources, timers and posted calls until `deadline` or until
  // stop() is called.
  virtual void runUntil(TimePoint deadline) = 0;
  // Serves what is ready, waiting at most until `deadline` for something.
  virtual void runOnce(TimePoint deadline) = 0;
  // Makes the innermost runUntil() return. From another thread, post it.
  virtual void stop() = 0;

  virtual SourceId addTimer(Duration interval, bool repeats,
                            std::function<void()> fire) = 0;
  // `onReadable` runs whenever the descriptor is readable (or hung up).
  virtual SourceId addDescriptorSource(int descriptor,
                                       std::function<void()> onReadable) = 0;
  virtual void removeSource(SourceId id) = 0;

  // Queues `call` for the loop's thread. Thread-safe.
  virtual void post(std::function<void()> call) = 0;
  // Makes a waiting runOnce() return and a waiting runUntil() look at its
  // deadline and stop request again. Thread-safe.
  virtual void wakeUp() = 0;

  // The installed loop. Calling it before install() is a programming error
  // that ends the program with a message, in every build type.
  static RunLoop& current();
  // Once, at program start; refused (AlreadyExists) when a loop is
  // installed already.
  static Status install(std::unique_ptr<RunLoop> loop);
};

// The system's slice: a wait for a condition turns the loop at most this
// long before it looks at the condition again.
inline constexpr std::chrono::milliseconds kRunLoopSlice{200};

// The time a wait is counted in, and the loop it turns meanwhile. A
// program's is its run loop's own (makeRunLoopWaitClock); a unit whose
// tests must bring a long wait to its end takes one, and its tests pass one
// on which the slices pass at once.
class WaitClock {
 public:
  using TimePoint = RunLoop::TimePoint;
  using Duration = RunLoop::Duration;

  virtual ~WaitClock() = default;
  virtual TimePoint now() const = 0;
  // Serves the loop until `deadline` of this clock.
  virtual void runLoopUntil(TimePoint deadline) = 0;
};

std::unique_ptr<WaitClock> makeRunLoopWaitClock(RunLoop& loop);

// Turns the loop in slices of kRunLoopSlice until `done()` holds or
// `deadline` of `clock` has come, and answers whether `done()` held.
// `done()` is asked before every slice, so a condition that holds at once
// serves nothing. The last slice ends at the deadline: the wait ends at its
// date however long one turn of the loop takes, and nothing that arrives
// meanwhile (a flood of messages) can stretch it.
bool runUntil(WaitClock& clock, const std::function<bool()>& done, RunLoop::TimePoint deadline);
// The same on the loop's own clock.
bool runUntil(RunLoop& loop, const std::function<bool()>& done, RunLoop::TimePoint deadline);

}  // namespace platform
