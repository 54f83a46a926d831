// The one header a program's main names for its services: the implementation
// the build links (QUIL_PLATFORM) defines these, and builds the services of
// the machine the program runs on. Everything below main gets them passed in.
#pragma once

#include <memory>

#include "platform/journal_storage.h"
#include "platform/result.h"
#include "platform/run_loop.h"
#include "platform/services.h"

namespace platform {

// Owns a program's services, which live as long as it does.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual const Services& services() const = 0;
  // What a journaled run keeps its journal and quarantine with.
  virtual JournalStorage& journalStorage() const = 0;
};

// A run loop of the implementation's own kind, for programs without a
// window toolkit.
std::unique_ptr<RunLoop> makeRunLoop();

// The services of the machine this program runs on, served on `loop`.
Result<std::unique_ptr<Platform>> openPlatform(RunLoop& loop);

// For a program without a window toolkit: installs a loop of makeRunLoop()
// as the program's, then opens the platform on it.
inline Result<std::unique_ptr<Platform>> openPlatformOnItsOwnRunLoop() {
  if (Status installed = RunLoop::install(makeRunLoop()); !installed) return installed.error();
  return openPlatform(RunLoop::current());
}

}  // namespace platform
