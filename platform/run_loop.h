// The run loop: timers and descriptor sources served on one thread.
//
// One interface, pluggable backends: a poll() loop for the helper and the
// command line, the window toolkit's event loop for the wizard. A program
// installs its backend once at start; everything else uses current().
//
// Every backend guarantees what callers rely on: a callback may add and
// remove sources, its own included, and a source is not re-entered while its
// callback runs (a nested run started from it leaves that source out).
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

  // Serves sources and timers until `deadline` or until stop() is called.
  virtual void runUntil(TimePoint deadline) = 0;
  // Serves what is ready, waiting at most until `deadline` for something.
  virtual void runOnce(TimePoint deadline) = 0;
  // Makes the innermost runUntil() return.
  virtual void stop() = 0;

  virtual SourceId addTimer(Duration interval, bool repeats,
                            std::function<void()> fire) = 0;
  // `onReadable` runs whenever the descriptor is readable (or hung up).
  virtual SourceId addDescriptorSource(int descriptor,
                                       std::function<void()> onReadable) = 0;
  virtual void removeSource(SourceId id) = 0;

  // The installed loop. Calling it before install() is a programming error
  // that ends the program with a message, in every build type.
  static RunLoop& current();
  // Once, at program start; refused (AlreadyExists) when a loop is
  // installed already.
  static Status install(std::unique_ptr<RunLoop> loop);
};

std::unique_ptr<RunLoop> makePollRunLoop();

}  // namespace platform
