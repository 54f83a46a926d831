// Reaps children that nobody will wait for, so that none stays a zombie.
#pragma once

#include "platform/process.h"

namespace platform::linuxos {

// Takes over the child `pid`: it is reaped as soon as it ends, by a thread
// of its own that never touches any other child.
void reapWhenDone(ProcessId pid);

}  // namespace platform::linuxos
