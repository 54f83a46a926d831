// The poll loop's wake signal on Linux: one eventfd, counted up to wake.
#pragma once

#include <memory>

#include "platform/posix/poll_run_loop.h"

namespace platform::linuxos {

// A loop that no other thread could reach would break its promises
// silently, so a process that cannot get the descriptor ends with a message.
std::unique_ptr<posix::WakeSignal> makeEventWakeSignal();

}  // namespace platform::linuxos
