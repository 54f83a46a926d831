// QuilCleanerTool: the wizard's window without arguments, the command line
// with --cli (see --help).
#include <exception>
#include <iostream>

#include "Common/UPD/Mac/src/MainBundle.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CleanerApplication.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineOptions.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineTool.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/WaitClock.h"
#include "platform/platform.h"
#include "platform/terminal_alerts.h"

namespace {

// The application object comes first: its event loop is the run loop the
// services are opened on, and it outlives them.
int runWindow(int& argc, char** argv) {
  auto application = CleanerApplication::create(argc, argv);
  if (!application) {
    std::cerr << "QuilCleanerTool: " << application.error().localizedDescription() << '\n';
    return kExitUsage;
  }
  auto machine = platform::openPlatform(platform::RunLoop::current());
  if (!machine) {
    std::cerr << "QuilCleanerTool: " << machine.error().localizedDescription() << '\n';
    return kExitFailed;
  }
  const platform::Services& services = (*machine)->services();
  return (*application)->run(services, MainBundlePath(services));
}

int runTool(int& argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto request = ParseCommandLine(arguments);
  if (!request) {
    std::cerr << "QuilCleanerTool: " << request.error().localizedDescription()
              << "\nTry “QuilCleanerTool --help”.\n";
    return kExitUsage;
  }
  switch (request->action) {
    case CommandLineRequest::Action::Help:
      std::cout << kCommandLineHelp;
      return kExitDone;
    case CommandLineRequest::Action::Window:
      return runWindow(argc, argv);
    default:
      break;
  }

  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::cerr << "QuilCleanerTool: " << machine.error().localizedDescription() << '\n';
    return kExitFailed;
  }
  const platform::Services& services = (*machine)->services();
  // A management tool reads the JSON document alone on standard output.
  std::ostream& questions = request->json ? std::cerr : std::cout;
  const auto alerts = platform::makeTerminalAlertPresenter(std::cin, questions);
  const auto waitClock = makeRunLoopWaitClock(services.runLoop);
  CommandLineTool tool(services, *alerts, *waitClock, MainBundlePath(services), std::cout,
                       std::cerr);
  return tool.run(*request);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return runTool(argc, argv);
  } catch (const std::exception& exception) {
    std::cerr << "QuilCleanerTool: " << exception.what() << '\n';
    return kExitFailed;
  }
}
