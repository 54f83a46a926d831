/*
 * Runs the command-line actions: listing the copies found, planning a removal and carrying it out.
 * Plan and remove share one selection step, which applies the exclusions and can end the run early
 * with an exit status. Removal then shows the selection, asks for confirmation, checks for running
 * applications, and only after that starts the helper. The helper's notifications drive the
 * progress lines while the controller waits, and the outcome is assessed before the log is moved.
 * In JSON mode standard output carries just the document, and messages for a person go to the
 * error stream.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineTool.h"

#include <algorithm>
#include <ostream>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CleanerLog.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CleanerMessages.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/HelperProgress.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/RemovalAssessment.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/RemovalPlanReport.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/RunningApps.h"
#include "cleaner-helper/RemovalPlan.h"
#include "cleaner-helper/protocol/CleanerRequest.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace {

constexpr std::string_view kNothingRemoved = "Nothing was removed.";

// Copies come out grouped by product, Quillar first, and a product that was not asked for is not
// looked up at all.
std::vector<ProductCopy> findCopies(CleanerController& controller,
                                    const CommandLineRequest& request) {
  std::vector<ProductCopy> copies;
  for (const Product* product : {&kQuillarProduct, &kPerusaProduct}) {
    if (!(product == &kQuillarProduct ? request.quillar : request.perusa)) continue;
    for (auto& path : controller.getInstalledProductListForBundleID(product->bundleIdentifier))
      copies.push_back({product, std::move(path)});
  }
  return copies;
}

// A size above 1 is required so that "/" stays "/" and is not emptied; "/Applications/X.app//"
// becomes "/Applications/X.app".
std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Compares text only, apart from trailing slashes: a link or another spelling of the same place
// does not match.
bool isExcluded(const ProductCopy& copy, const std::vector<std::string>& excluded) {
  return std::any_of(excluded.begin(), excluded.end(), [&](const std::string& path) {
    return withoutTrailingSlashes(path) == withoutTrailingSlashes(copy.path);
  });
}

// An exclusion that names none of the copies is a mistake that would
// remove the copy meant to stay.
std::optional<std::string> unknownExclusion(const std::vector<ProductCopy>& copies,
                                            const std::vector<std::string>& excluded) {
  for (const std::string& path : excluded) {
    // Wraps the one path in a list to reuse isExcluded, so that this check and the later split
    // into kept and chosen cannot disagree about what matches.
    const bool known = std::any_of(copies.begin(), copies.end(), [&](const ProductCopy& copy) {
      return isExcluded(copy, {path});
    });
    if (!known) return path;
  }
  return std::nullopt;
}

std::vector<ConfirmationRow> rowsOf(const std::vector<ProductCopy>& copies,
                                    const Product& product) {
  std::vector<ConfirmationRow> rows;
  for (const auto& copy : copies)
    if (copy.product == &product) rows.push_back(MakeConfirmationRow(copy.path));
  return rows;
}

// A step of the run's end, a line each; the page's clearing prints nothing.
void printRunStep(std::ostream& out, const std::string& text) {
  // std::endl flushes, so each line shows while the run is still waiting, even when the output
  // goes to a pipe.
  if (!text.empty()) out << text << std::endl;
}

// The progress lines as the helper's notifications change them; the steps
// of the run's end go to `steps`.
class PrintedProgress final : public ProgressPage {
 public:
  // `quiet` silences the progress labels but not the steps, which is why the steps have a stream
  // of their own. Both streams are held by reference and must outlive the page.
  PrintedProgress(std::ostream& out, bool quiet, std::ostream& steps)
      : out_(out), quiet_(quiet), steps_(steps) {}
  void setProcessingLabel(const std::string& text) override { print(text); }
  void setRemovingLabel(const std::string& text) override { print(text); }
  void setProgressBar(double) override {}
  void setStepLabel(const std::string& text) override { printRunStep(steps_, text); }

 private:
  void print(const std::string& text) {
    if (!quiet_) out_ << text << std::endl;
  }
  std::ostream& out_;
  const bool quiet_;
  std::ostream& steps_;
};

}  // namespace

// Goes from the general to the specific: without a destination only the error's own text is left,
// a missing log folder is named as the cause, and otherwise the destination is given along with
// the error.
std::string CommandLineTool::whyNotMoved(const platform::Error& error) const {
  const auto destination = UserLogPath(services_);
  if (!destination) return error.localizedDescription();
  const std::string folder = platform::path::deletingLastComponent(*destination);
  if (!services_.files.isDirectory(folder))
    return platform::format("not moved: there is no folder %@", folder);
  return platform::format("not moved to %@: %@", *destination, error.localizedDescription());
}

// Any action other than List and Plan ends in remove, so Window and Help must be dealt with before
// this is called.
ExitStatus CommandLineTool::run(const CommandLineRequest& request) {
  if (request.action == CommandLineRequest::Action::List) return list(request);
  if (request.action == CommandLineRequest::Action::Plan) return plan(request);
  return remove(request);
}

// Works without a tool bundle, unlike plan and remove. When nothing is found, JSON output still
// holds an empty "copies" array, the message goes to the error stream, and the status is
// kExitUsage.
ExitStatus CommandLineTool::list(const CommandLineRequest& request) {
  CleanerController controller(services_, toolBundle_.value_or(""), waitClock_);
  const std::vector<ProductCopy> copies = findCopies(controller, request);
  if (request.json) {
    out_ << CopiesJson(copies);
  } else {
    PrintCopyPaths(out_, copies);
  }
  out_.flush();
  if (!copies.empty()) return kExitDone;
  err_ << kProductNotFoundMessage << '\n';
  return kExitUsage;
}

// Ends a run before the helper starts. The reason goes to the error stream in both modes, and a
// JSON run still gets its one document, with the status and the same reason in it. Returns
// `status` so that callers can end with a single return.
ExitStatus CommandLineTool::stop(const CommandLineRequest& request, ExitStatus status,
                                 std::string_view why, const std::vector<ProductCopy>& copies) {
  err_ << why << '\n';
  if (request.json) out_ << CopiesJson(copies, status, why) << std::flush;
  return status;
}

bool CommandLineTool::confirmed() {
  return alerts_.runModal({.style = platform::AlertStyle::Warning,
                           .messageText = std::string(kConfirmRemovalMessage),
                           .buttonTitles = {"OK", "Cancel"}}) == platform::kAlertFirstButtonReturn;
}

// Products with no chosen copy are not checked, so an excluded or unselected one may keep running.
bool CommandLineTool::gaveUpWhileRunning(const std::vector<ProductCopy>& copies) {
  RunningApps running(services_, alerts_);
  bool gaveUp = false;
  // The second product is checked whatever the first one's check answered.
  for (const Product* product : {&kQuillarProduct, &kPerusaProduct}) {
    const bool chosen = std::any_of(copies.begin(), copies.end(), [&](const ProductCopy& copy) {
      return copy.product == product;
    });
    if (chosen && running.checkAppRunning(product->bundleIdentifier)) gaveUp = true;
  }
  return gaveUp;
}

// Returns nothing when the run may go on, with `chosen` not empty and `kept` holding the excluded
// copies; otherwise stop has already reported and the caller just returns the status. Exclusions
// are verified before the split, so a mistyped path ends the run while no copy has been chosen
// yet. The bundle is checked last, so the controllers built with an empty bundle path get no
// further than the lookup.
std::optional<ExitStatus> CommandLineTool::chooseCopies(const CommandLineRequest& request,
                                                        CleanerController& controller,
                                                        std::vector<ProductCopy>& chosen,
                                                        std::vector<ProductCopy>& kept) {
  const std::vector<ProductCopy> found = findCopies(controller, request);
  if (found.empty()) return stop(request, kExitUsage, kProductNotFoundMessage, found);
  if (const auto unknown = unknownExclusion(found, request.excluded)) {
    return stop(request, kExitUsage,
                platform::format("--exclude “%@” is none of the copies found; nothing was removed.",
                                 *unknown),
                found);
  }
  // The conditional yields the vector itself, not a copy, so push_back fills the caller's `kept`
  // or `chosen`.
  for (const auto& copy : found)
    (isExcluded(copy, request.excluded) ? kept : chosen).push_back(copy);
  if (chosen.empty()) return stop(request, kExitUsage, kListEmptyMessage, chosen);
  if (!toolBundle_) {
    return stop(request, kExitFailed,
                "QuilCleanerTool runs from outside its bundle QuilCleanerTool.app, which carries "
                "the helper and the file lists; nothing was removed.",
                chosen);
  }
  return std::nullopt;
}

// Builds the request from the same selection as remove but hands it to the planners instead of the
// helper. It asks for no confirmation and does not check for running applications.
ExitStatus CommandLineTool::plan(const CommandLineRequest& request) {
  CleanerController controller(services_, toolBundle_.value_or(""), waitClock_);
  std::vector<ProductCopy> chosen, kept;
  if (const auto stopped = chooseCopies(request, controller, chosen, kept)) return *stopped;
  cleaner::CleanerRequest removal{{}, {}, controller.toolBundle()};
  for (const auto& copy : chosen)
    (copy.product == &kQuillarProduct ? removal.quillarPaths : removal.perusaPaths)
        .push_back(copy.path);
  const RemovalPlan plan = PlanRemoval(services_, removal);
  const ToolSteps tool = PlanToolSteps(services_, removal);
  if (request.json) {
    out_ << RemovalPlanJson(plan, tool, chosen, kept);
  } else {
    PrintRemovalPlan(out_, plan, tool, chosen, kept);
  }
  out_.flush();
  return kExitDone;
}

// Each stop below comes before the helper is started, which is what lets it say that nothing was
// removed. Once runRemoval returns an outcome, the status comes from that outcome, even if the
// removal failed.
ExitStatus CommandLineTool::remove(const CommandLineRequest& request) {
  CleanerController controller(services_, toolBundle_.value_or(""), waitClock_);
  std::vector<ProductCopy> chosen, kept;
  if (const auto stopped = chooseCopies(request, controller, chosen, kept)) return *stopped;

  if (!request.json) PrintListedCopies(out_, chosen, kept);
  // Flushed before the question, so that the list being confirmed is already on screen.
  out_.flush();
  // `yes` skips the question only; the check for running applications below still applies.
  if (!request.yes && !confirmed()) return stop(request, kExitDeclined, kNothingRemoved, chosen);
  if (gaveUpWhileRunning(chosen))
    return stop(request, kExitProductRunning, kNothingRemoved, chosen);

  auto outcome = runRemoval(controller, chosen, kept, request.json);
  if (!outcome) return stop(request, kExitFailed, outcome.error().localizedDescription(), chosen);
  if (request.json) {
    out_ << RemovalOutcomeJson(*outcome);
  } else {
    PrintRemovalOutcome(out_, *outcome);
  }
  out_.flush();
  return outcome->exitStatus;
}

// Returns an error only when the notifications cannot be observed, which is before anything is
// started. A removal that fails comes back as an outcome with a status other than 0.
platform::Result<RemovalOutcome> CommandLineTool::runRemoval(CleanerController& controller,
                                                             const std::vector<ProductCopy>& copies,
                                                             const std::vector<ProductCopy>& kept,
                                                             bool quiet) {
  // The output of a JSON run is its one document.
  PrintedProgress page(out_, quiet, quiet ? err_ : out_);
  // The callback refers to `progress`, which refers to `page`. Locals are destroyed in reverse
  // order, so `notifications` has to stay declared after both.
  HelperProgress progress(static_cast<int>(copies.size()), page);
  auto notifications = HelperNotifications::observe(
      services_, [&progress](const platform::Notification& notification) {
        progress.helperNotificationCallback(notification);
      });
  if (!notifications) {
    return platform::Error(platform::ErrorCode::Unsupported, "remove", "",
                           "The helper's notifications cannot be heard: " +
                               notifications.error().localizedDescription() +
                               " Nothing was removed.");
  }
  // Read before the helper starts, so that AssessRemoval gets the log's text as it stood ahead of
  // this run.
  const std::string logBefore = ReadSharedLog(services_.files);
  if (!quiet) out_ << "\nStarting the helper, which removes the copies as root..." << std::endl;

  // This flag is global, so it is cleared before the helper can report; a true left from an
  // earlier run would look like this one's done notification.
  gDidGetDoneNotificationFromHelper = false;
  const int status =
      controller.removeApps(rowsOf(copies, kQuillarProduct), rowsOf(copies, kPerusaProduct));
  progress.showProcessed();
  // Has to come before the move below, which depends on the `logWritten` set here.
  RemovalOutcome outcome = AssessRemoval(services_, controller, status, copies, kept, logBefore);

  if (outcome.logWritten) {
    const auto moved = MoveSharedLogToUserLogs(services_);
    // A failed move does not fail the run: the log stays at its shared path, which is shown with
    // the reason, and the exit status is left as it was assessed.
    outcome.logPlace = moved ? *moved : std::string(kHelperSharedLogPath);
    if (!moved) outcome.logProblem = whyNotMoved(moved.error());
  }
  return outcome;
}
