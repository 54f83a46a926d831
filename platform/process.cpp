/*
 * Starts a child and blocks until it ends, or passes on the launch error when no child was
 * started.
 */
#include "platform/process.h"

namespace platform {

Result<Termination> Processes::run(std::string_view executable,
                                   const std::vector<std::string>& arguments,
                                   const LaunchOptions& options) {
  auto child = launch(executable, arguments, options);
  if (!child) return child.error();
  return (*child)->wait();
}

}  // namespace platform
