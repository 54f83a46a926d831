// The poll() backend of the run loop, for programs without a window toolkit
// (the helper, the command line, the stand-in tools).
#pragma once

#include <memory>

#include "platform/run_loop.h"

namespace platform::posix {

// How other threads wake a loop that waits in poll(): a descriptor that
// polls readable from raise() until clear(). Each system has its cheapest
// (an eventfd on Linux).
class WakeSignal {
 public:
  virtual ~WakeSignal() = default;
  virtual int descriptor() const = 0;
  // From any thread; a signal raised already stays raised.
  virtual void raise() = 0;
  // On the loop's thread, once the descriptor polled readable.
  virtual void clear() = 0;
};

std::unique_ptr<RunLoop> makePollRunLoop(std::unique_ptr<WakeSignal> wake);

}  // namespace platform::posix
