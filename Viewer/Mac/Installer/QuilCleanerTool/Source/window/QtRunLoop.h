// The window's run loop: platform::RunLoop over Qt's event loop, so that the
// launcher's slices and the running check's nested waits turn the very loop
// that draws the window and serves its input, and the helper's
// notifications come in through it.
#pragma once

#include <memory>

#include "platform/run_loop.h"

// The loop of the thread that made the application object (QCoreApplication
// or one derived from it); it must be made, and used, on that thread and
// must not outlive the application object. Without one the program ends
// with a message.
std::unique_ptr<platform::RunLoop> makeQtRunLoop();
