// One removal of the copies a person confirmed, as the window and the
// command line both run it: the running check of the chosen products, the
// helper's notifications and the progress they drive, the launch and its
// wait, and what the run came to. The done flag is cleared here, just
// before the helper starts, and nowhere else.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/HelperProgress.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ProductCopy.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalOutcome.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolText.h"
#include "platform/alerts.h"
#include "platform/services.h"
#include "protocol/JournalRequest.h"

class RemovalSession {
 public:
  // When the page ends with "Processed (N/N)" and "Done!": after every run,
  // as the window's page does, or only once the helper reported done and
  // had a request to serve, as the command line prints them.
  enum class ProcessedLines { AfterEveryRun, OnceServed };

  // Removes `chosen.removed` and keeps `chosen.kept`. The alerts go to
  // `alerts` and the progress to `page`, in the words of `texts`; all of
  // them must outlive the session, which hears the helper's notifications
  // for as long as it lasts.
  RemovalSession(const platform::Services& services, platform::AlertPresenter& alerts,
                 const Translator& texts, CleanerController& controller, ProgressPage& page,
                 ChosenCopies chosen);
  ~RemovalSession();

  // The running check of each product with a copy to remove, in the
  // products' order, each whatever the one before answered: the programs
  // whose running made the person give up; empty when the removal may go
  // on.
  std::vector<RunningProgram> heldWhileRunning();
  // From now on the helper's notifications drive the page; an error when
  // they cannot be heard.
  platform::Status listen();
  // Has the controller remove the copies and waits for the helper; then
  // ends the page as `lines` says, and reads what the run came to from the
  // machine and from what the run added to the helper's log, which stays
  // where the helper left it.
  RemovalOutcome run(ProcessedLines lines);

 private:
  const platform::Services& services_;
  platform::AlertPresenter& alerts_;
  const Translator& texts_;
  CleanerController& controller_;
  const ChosenCopies chosen_;
  HelperProgress progress_;
  std::unique_ptr<HelperNotifications> notifications_;
  // What the helper said of a journaled run: its id, or why it did not start.
  std::optional<cleaner::JournalResult> journalResult_;
};
