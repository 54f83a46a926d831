// QuilCleanerTool: the wizard's window without arguments, the command line
// with --cli (see --help).
#include <exception>
#include <iostream>

#include "Common/UPD/Mac/src/MainBundle.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CleanerApplication.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineOptions.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineTool.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/WaitClock.h"
#include "platform/hosted/hosted_platform.h"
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
  // A failure here ends with kExitFailed, one in creating the application with kExitUsage, so a
  // caller can tell them apart.
  auto hosted = platform::hosted::HostedPlatform::openFromEnvironment(platform::RunLoop::current());
  if (!hosted) {
    std::cerr << "QuilCleanerTool: " << hosted.error().localizedDescription() << '\n';
    return kExitFailed;
  }
  const platform::Services& services = (*hosted)->services();
  // Locals are destroyed in reverse order on return, so the platform goes while the application
  // still exists.
  return (*application)->run(services, MainBundlePath(services));
}

// Settles the action before it opens a platform: a bad command line and the help need no services,
// and the window opens its own on the application's loop. What is left runs here on a poll loop.
int runTool(int& argc, char** argv) {
  // A copy without the program's name; argc and argv stay whole for runWindow to hand on.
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

  auto hosted = platform::hosted::HostedPlatform::openWithPollLoop();
  if (!hosted) {
    std::cerr << "QuilCleanerTool: " << hosted.error().localizedDescription() << '\n';
    return kExitFailed;
  }
  // Refers into the platform held by hosted. The alerts, the clock and the tool are declared after
  // it, and so are destroyed before it.
  const platform::Services& services = (*hosted)->services();
  // A management tool reads the JSON document alone on standard output.
  std::ostream& questions = request->json ? std::cerr : std::cout;
  const auto alerts = platform::makeTerminalAlertPresenter(std::cin, questions);
  const auto waitClock = makeRunLoopWaitClock(services.runLoop);
  // The tool gets standard output itself whether or not JSON was asked for; just the alerts'
  // questions move to standard error.
  CommandLineTool tool(services, *alerts, *waitClock, MainBundlePath(services), std::cout,
                       std::cerr);
  return tool.run(*request);
}

}  // namespace

int main(int argc, char** argv) {
  // An exception that left main would end the process through std::terminate; here it becomes a
  // message and an exit code.
  try {
    return runTool(argc, argv);
  } catch (const std::exception& exception) {
    std::cerr << "QuilCleanerTool: " << exception.what() << '\n';
    return kExitFailed;
  }
}
