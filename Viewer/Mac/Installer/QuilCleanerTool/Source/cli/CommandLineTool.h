// The tool's command line: lists the installed copies, plans their removal,
// or removes them in the same removal session as the window; and tells how
// each run ended, in lines for a person or in one JSON document for
// management tools.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineOptions.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineReport.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ProductCopy.h"
#include "platform/alerts.h"
#include "platform/journal_storage.h"
#include "platform/run_loop.h"
#include "platform/services.h"

class CommandLineTool {
 public:
  // `toolBundle` is the bundle the program runs from, none when it runs
  // from elsewhere; the questions go to `alerts`. Results go to `out`; why
  // a run stopped goes to `err`, and so do the progress lines and the
  // listing asked about when `out` holds a JSON document.
  CommandLineTool(const platform::Services& services, platform::JournalStorage& journalStorage,
                  platform::AlertPresenter& alerts, platform::WaitClock& waitClock,
                  std::optional<std::string> toolBundle, std::ostream& out, std::ostream& err)
      : services_(services),
        journalStorage_(journalStorage),
        alerts_(alerts),
        waitClock_(waitClock),
        toolBundle_(std::move(toolBundle)),
        out_(out),
        err_(err) {}

  ExitStatus run(const CommandLineRequest& request);

 private:
  ExitStatus version(const CommandLineRequest& request);
  ExitStatus list(const CommandLineRequest& request);
  ExitStatus plan(const CommandLineRequest& request);
  ExitStatus remove(const CommandLineRequest& request);
  // --journal-list, --restore and --purge, which the helper serves.
  ExitStatus askHelper(const CommandLineRequest& request);
  // Why a journaled run of `removal` would not start; none when it would.
  std::optional<std::string> quarantineLacksRoom(const cleaner::CleanerRequest& removal);
  // The copies of the chosen products; a failure when the machine cannot be
  // read.
  platform::Result<std::vector<ProductCopy>> findCopies(CleanerController& controller,
                                                        const CommandLineRequest& request);
  // The copies to remove, or the failure the run stops with.
  std::variant<ChosenCopies, RunFailure> chooseCopies(const CommandLineRequest& request,
                                                CleanerController& controller);
  // Ends a run before the helper: why on the error stream, and the one
  // document with the copies concerned.
  ExitStatus stop(const CommandLineRequest& request, const RunFailure& failure,
                  const ChosenCopies& copies = {});
  // The end of a removal with nothing to remove; done, as removal is
  // idempotent.
  ExitStatus nothingToRemove(const CommandLineRequest& request, std::string_view why,
                             const ChosenCopies& copies);
  bool confirmed(std::string_view question);
  std::string whyNotMoved(const platform::Error& error) const;
  // After the helper's run: the log moved as the window's Done button does,
  // and copied where --log says.
  void putLogAway(RemovalOutcome& outcome, const CommandLineRequest& request);
  // Standard output for a person; standard error beside a JSON document.
  std::ostream& forPerson(const CommandLineRequest& request) const {
    return request.json ? err_ : out_;
  }

  const platform::Services& services_;
  platform::JournalStorage& journalStorage_;
  platform::AlertPresenter& alerts_;
  platform::WaitClock& waitClock_;
  const std::optional<std::string> toolBundle_;
  std::ostream& out_;
  std::ostream& err_;
};

// Ends a run that stopped before the tool could serve it (a usage error, a
// machine that could not be opened): why on `err`, and the one document on
// `out` for --json.
ExitStatus ReportStoppedRun(const CommandLineRequest& request, const RunFailure& failure,
                            std::ostream& out, std::ostream& err);

// The help, as a document for --json.
ExitStatus PrintHelp(const CommandLineRequest& request, std::ostream& out);
