// QuilCleanerTool: the wizard's window without arguments, the command line
// with --cli (see --help).
#include <exception>
#include <iostream>

#include "Common/UPD/Mac/src/MainBundle.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineOptions.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineProgram.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ExitStatus.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerApplication.h"
#include "platform/platform.h"
#include "platform/run_loop.h"

namespace {

// The application object comes first: its event loop is the run loop the
// services are opened on, and it outlives them.
int runWindow(int& argc, char** argv) {
  auto application = CleanerApplication::create(argc, argv);
  if (!application) {
    std::cerr << "QuilCleanerTool: " << application.error().localizedDescription() << '\n';
    return kExitUsage;
  }
  // Locals go in reverse order, so declaring the machine after the application is what closes the
  // services first.
  auto machine = platform::openPlatform(platform::RunLoop::current());
  if (!machine) {
    std::cerr << "QuilCleanerTool: " << machine.error().localizedDescription() << '\n';
    return kExitMachineUnreadable;
  }
  const platform::Services& services = (*machine)->services();
  // The services belong to `machine`, which stays alive until run() has returned.
  return (*application)->run(services, MainBundlePath(services));
}

int runTool(int& argc, char** argv) {
  // The program's own name is left out of what is parsed.
  const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // A command line with a usage error goes to the command line program even if its action is the
  // window, so a mistyped argument opens no window.
  if (!parsed.usageError && parsed.request.action == CommandLineRequest::Action::Window)
    return runWindow(argc, argv);
  // Owns the platform for the whole run, since the function below hands out only a plain pointer
  // to it. It stays null until the program asks for the services, so a run that never asks opens
  // nothing.
  std::unique_ptr<platform::Platform> machine;
  return RunCommandLineProgram(
      parsed, {.openServices = [&machine]() -> platform::Result<const platform::Platform*> {
                 QUIL_ASSIGN_OR_RETURN(opened, platform::openPlatformOnItsOwnRunLoop());
                 machine = std::move(opened);
                 return machine.get();
               },
               .makeWaitClock =
                   [](platform::RunLoop& loop) { return platform::makeRunLoopWaitClock(loop); }});
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Exceptions derived from std::exception end as a message and an exit status a script can
    // read, instead of terminating the process.
    return runTool(argc, argv);
  } catch (const std::exception& exception) {
    std::cerr << "QuilCleanerTool: " << exception.what() << '\n';
    return kExitFailed;
  }
}
