// The tool's command line: lists the installed copies, or removes them with
// the same controller, running check and notifications as the window.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CleanerController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineOptions.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineReport.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/WaitClock.h"
#include "platform/alerts.h"
#include "platform/services.h"

class CommandLineTool {
 public:
  // `toolBundle` is the bundle the program runs from, none when it runs
  // from elsewhere; the questions go to `alerts`.
  CommandLineTool(const platform::Services& services, platform::AlertPresenter& alerts,
                  WaitClock& waitClock, std::optional<std::string> toolBundle, std::ostream& out,
                  std::ostream& err)
      : services_(services),
        alerts_(alerts),
        waitClock_(waitClock),
        toolBundle_(std::move(toolBundle)),
        out_(out),
        err_(err) {}

  ExitStatus run(const CommandLineRequest& request);

 private:
  ExitStatus list(const CommandLineRequest& request);
  ExitStatus remove(const CommandLineRequest& request);
  ExitStatus plan(const CommandLineRequest& request);
  // The copies found split into those to remove and those --exclude keeps;
  // the status to stop with when there is nothing to remove.
  std::optional<ExitStatus> chooseCopies(const CommandLineRequest& request,
                                         CleanerController& controller,
                                         std::vector<ProductCopy>& chosen,
                                         std::vector<ProductCopy>& kept);
  // Why a removal does not start: on the error stream, and for a
  // management tool in the one document with the copies concerned.
  ExitStatus stop(const CommandLineRequest& request, ExitStatus status, std::string_view why,
                  const std::vector<ProductCopy>& copies);
  bool confirmed();
  // Whether the person gave up in the running check of a chosen product.
  bool gaveUpWhileRunning(const std::vector<ProductCopy>& copies);
  std::string whyNotMoved(const platform::Error& error) const;
  platform::Result<RemovalOutcome> runRemoval(CleanerController& controller,
                                              const std::vector<ProductCopy>& copies,
                                              const std::vector<ProductCopy>& kept, bool quiet);

  const platform::Services& services_;
  platform::AlertPresenter& alerts_;
  WaitClock& waitClock_;
  const std::optional<std::string> toolBundle_;
  std::ostream& out_;
  std::ostream& err_;
};
