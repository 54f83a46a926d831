// The command line's part of a program's main, from the parsed arguments to
// the exit status, on the standard streams.
#pragma once

#include <functional>
#include <memory>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineOptions.h"
#include "platform/platform.h"
#include "platform/result.h"
#include "platform/run_loop.h"
#include "platform/services.h"

// What the program's main wires in: how it opens the machine (its one place
// that builds the services; they live as long as the program), and the
// clock the removal's waits count on.
struct CommandLineWiring {
  std::function<platform::Result<const platform::Platform*>()> openServices;
  std::function<std::unique_ptr<platform::WaitClock>(platform::RunLoop& loop)> makeWaitClock;
};

// A usage error and the help need no machine; then the machine is opened,
// and a machine that cannot be opened ends the run like any other failure,
// in the document --json asks for. Not for the window.
int RunCommandLineProgram(const ParsedCommandLine& parsed, const CommandLineWiring& wiring);
