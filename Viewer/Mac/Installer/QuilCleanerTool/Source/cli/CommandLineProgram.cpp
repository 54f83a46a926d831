/*
 * Takes a parsed command line to its exit status. Usage errors and help are settled first, without
 * opening the machine; otherwise the services, the terminal questions and the wait clock are set
 * up and handed to CommandLineTool. Runs that stop here are reported through ReportStoppedRun.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineProgram.h"

#include <exception>
#include <iostream>

#include "Common/UPD/Mac/src/MainBundle.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineTool.h"
#include "platform/terminal_alerts.h"

int RunCommandLineProgram(const ParsedCommandLine& parsed, const CommandLineWiring& wiring) {
  const CommandLineRequest& request = parsed.request;
  if (parsed.usageError) {
    return ReportStoppedRun(
        request, {kExitUsage, error_code::kUsage, parsed.usageError->localizedDescription()},
        std::cout, std::cerr);
  }
  if (request.action == CommandLineRequest::Action::Help) return PrintHelp(request, std::cout);
  try {
    const auto machine = wiring.openServices();
    if (!machine) {
      return ReportStoppedRun(
          request,
          {kExitMachineUnreadable, error_code::kMachineUnreadable,
           "The machine could not be read: " + machine.error().localizedDescription()},
          std::cout, std::cerr);
    }
    // A management tool reads the JSON document alone on standard output.
    std::ostream& questions = request.json ? std::cerr : std::cout;
    const auto alerts = platform::makeTerminalAlertPresenter(std::cin, questions);
    // Obtained through machine and used until run returns, so machine has to stay in this scope.
    const platform::Services& services = (*machine)->services();
    const auto waitClock = wiring.makeWaitClock(services.runLoop);
    CommandLineTool tool(services, (*machine)->journalStorage(), *alerts, *waitClock,
                         MainBundlePath(services), std::cout, std::cerr);
    return tool.run(request);
  } catch (const std::exception& exception) {
    // Reached from the setup above as well as from the run. Only exceptions derived from
    // std::exception become an exit status; others pass on to the caller.
    return ReportStoppedRun(request, {kExitFailed, error_code::kInternal, exception.what()},
                            std::cout, std::cerr);
  }
}
