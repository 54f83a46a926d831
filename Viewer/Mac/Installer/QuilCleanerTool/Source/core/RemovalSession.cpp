/*
 * Carries one removal from the chosen copies to its outcome. The running check is a step of its
 * own that run() does not repeat, so the caller makes it first. listen() has to come before run(),
 * since its callback both moves the progress and stores the journal result that run() reads after
 * the controller returns.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalSession.h"

#include <algorithm>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerLog.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalAssessment.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RunningApps.h"

namespace {

// Sorts the paths by product, keeping their order within each one; every copy must have a product,
// as the pointer is followed unchecked.
cleaner::CleanerRequest requestFor(const std::vector<ProductCopy>& copies) {
  cleaner::CleanerRequest request;
  for (const auto& copy : copies) request.pathsOf(*copy.product).push_back(copy.path);
  return request;
}

}  // namespace

// The progress takes its count from chosen_, because the parameter has been moved from by then;
// this relies on chosen_ being declared before progress_.
RemovalSession::RemovalSession(const platform::Services& services, platform::AlertPresenter& alerts,
                               const Translator& texts, CleanerController& controller,
                               ProgressPage& page, ChosenCopies chosen)
    : services_(services),
      alerts_(alerts),
      texts_(texts),
      controller_(controller),
      chosen_(std::move(chosen)),
      progress_(static_cast<int>(chosen_.removed.size()), page, texts) {}

RemovalSession::~RemovalSession() = default;

std::vector<RunningProgram> RemovalSession::heldWhileRunning() {
  std::vector<RunningProgram> held;
  for (const Product* product : products::AllProducts()) {
    const bool chosen =
        std::any_of(chosen_.removed.begin(), chosen_.removed.end(),
                    [&](const ProductCopy& copy) { return copy.product == product; });
    // A fresh check for each product keeps its heldBy() names apart from those of the others.
    // Names count only if the person gave up, and then include programs met earlier in the same
    // check.
    RunningApps running(services_, alerts_, texts_);
    if (!chosen || !running.checkAppRunning(product->bundleIdentifier)) continue;
    for (const std::string& name : running.heldBy()) held.push_back({product, name});
  }
  return held;
}

platform::Status RemovalSession::listen() {
  QUIL_ASSIGN_OR_RETURN(
      observed, HelperNotifications::observe(services_, [this](const platform::Notification& note) {
        if (note.name == cleaner::kJournalResultNotification && note.userInfo)
          journalResult_ = cleaner::JournalResultFrom(*note.userInfo);
        progress_.helperNotificationCallback(note);
      }));
  notifications_ = std::move(observed);
  return platform::Status::success();
}

RemovalOutcome RemovalSession::run(ProcessedLines lines) {
  // Read before the launch, so that the assessment can tell this run's lines from those of earlier
  // runs.
  const std::string logBefore = ReadSharedLog(services_.files);
  gDidGetDoneNotificationFromHelper = false;
  const int status = controller_.removeCopies(requestFor(chosen_.removed));
  RemovalOutcome outcome =
      AssessRemoval(services_, controller_, status, chosen_.removed, chosen_.kept, logBefore);
  if (journalResult_ && journalResult_->succeeded) outcome.journalRun = journalResult_->runId;
  // Replaces whatever the assessment found, but only when the launcher succeeded; otherwise the
  // launcher's own failure stands.
  if (journalResult_ && !journalResult_->succeeded && status == 0)
    outcome.failure = RunFailure{kExitFailed, error_code::kJournalNotStarted,
                                 journalResult_->message + " Nothing was removed."};
  // Only a helper that said it is done has processed anything.
  const bool served = outcome.status == 0 && !outcome.log.noRequest;
  if (lines == ProcessedLines::AfterEveryRun || served) progress_.showProcessed();
  return outcome;
}
