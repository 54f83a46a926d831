// The window's program: the application object, whose event loop becomes the
// process's run loop, and the wizard on it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"
#include "platform/services.h"

// Ends the application normally (terminate:): its event loop returns, however
// its windows answer, as the wizard's window refuses to close once the
// removal has started.
void TerminateApplication();

class CleanerApplication {
 public:
  // Makes the application object and installs the run loop over its event
  // loop, once per program. An error, for a person to read, when there is
  // no display to show the window on.
  static platform::Result<std::unique_ptr<CleanerApplication>> create(int& argc, char** argv);
  ~CleanerApplication();

  // Opens the wizard on `services` and runs until it terminates: the
  // program's exit status. `toolBundle` is the bundle the program runs
  // from.
  int run(const platform::Services& services, std::optional<std::string> toolBundle);

 private:
  struct Parts;
  explicit CleanerApplication(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};
