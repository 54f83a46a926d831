/*
 * Carries out one parsed command and returns its exit status. run() picks the command; list, plan
 * and remove read the installed copies through findCopies, and the last two then split them into
 * removed and kept with chooseCopies. Removal goes on through its checks, the question and the
 * session with the helper, then puts the log away before reporting, while the journal commands
 * send the helper a single request. A run that ends early goes through stop or nothingToRemove,
 * which explain it on the error stream. With --json, standard output must hold nothing but the one
 * document, so text for a person goes through forPerson or to the error stream.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineTool.h"

#include <algorithm>
#include <ostream>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/JournalReport.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/RemovalPlanReport.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerLog.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/HelperProgress.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalSession.h"
#include "cleaner-helper/journal/QuarantineSpace.h"
#include "cleaner-helper/plan/RemovalPlan.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "platform/terminal_text.h"
#include "protocol/CleanerRequest.h"

namespace {

constexpr std::string_view kNothingRemoved = "Nothing was removed.";
constexpr std::string_view kConfirmPurgeQuestion =
    "Are you sure you want to let the kept runs go? --restore cannot put them back afterwards.";
constexpr std::string_view kEveryCopyExcluded =
    "Every copy found is one that --exclude keeps; there is nothing to remove.";

std::string launchServicesUnreadable(const platform::Error& error) {
  return "The copies launch services knows could not be read: " + error.localizedDescription();
}

// Keeps the address of the product, which must therefore outlive the copy. A bundle that cannot be
// opened still yields a copy, only without version and track, so a damaged application can be
// listed and removed too.
ProductCopy copyOf(platform::FileSystem& files, const Product& product,
                   installer::FoundCopy found) {
  ProductCopy copy{&product, std::move(found.path), found.registered, found.inTrash};
  // The path was moved out of `found` just above, so it is read from the copy from here on.
  if (const auto bundle = platform::Bundle::open(files, copy.path)) {
    copy.version = bundle->infoString("CFBundleShortVersionString");
    // The build number stands in for a missing short version: with no short version and a build of
    // "7", the copy's version is "7".
    if (!copy.version) copy.version = bundle->infoString("CFBundleVersion");
    copy.track = bundle->infoString("TrackName");
  }
  return copy;
}

// Trailing slashes are dropped on both sides, as shells complete a bundle's folder with one:
// "/Applications/A.app/" excludes "/Applications/A.app".
bool isExcluded(const ProductCopy& copy, const std::vector<std::string>& excluded) {
  return std::any_of(excluded.begin(), excluded.end(), [&](const std::string& path) {
    return platform::path::withoutTrailingSlashes(path) ==
           platform::path::withoutTrailingSlashes(copy.path);
  });
}

// An exclusion that names none of the copies is a mistake that would
// remove the copy meant to stay.
std::optional<std::string> unknownExclusion(const std::vector<ProductCopy>& copies,
                                            const std::vector<std::string>& excluded) {
  // Returns the first exclusion that matches nothing. When no copies were found at all, any
  // exclusion is unknown, so such a run stops here and not with the message that no product was
  // found.
  for (const std::string& path : excluded) {
    const bool known = std::any_of(copies.begin(), copies.end(), [&](const ProductCopy& copy) {
      return isExcluded(copy, {path});
    });
    if (!known) return path;
  }
  return std::nullopt;
}

// Describes a removal in which the helper did nothing: the copies that were to go are all listed
// as still installed, and the log stays empty.
RemovalOutcome outcomeBeforeTheHelper(const ChosenCopies& copies,
                                      const std::optional<RunFailure>& failure) {
  RemovalOutcome outcome;
  outcome.copies = copies.removed;
  outcome.kept = copies.kept;
  for (const ProductCopy& copy : copies.removed) outcome.stillInstalled.push_back(copy.path);
  outcome.failure = failure;
  return outcome;
}

// The document of a run that ended before its command's work was done.
std::string documentBeforeTheWork(const CommandLineRequest& request,
                                  const std::optional<RunFailure>& failure,
                                  const ChosenCopies& copies) {
  using Action = CommandLineRequest::Action;
  // Each command keeps the shape of its own document when it ends early, so a tool parses the same
  // keys either way. The plan's steps are empty here because none were worked out. Commands
  // without a case get the bare envelope, with the done status when there is no failure.
  switch (request.action) {
    case Action::List:
      return ListDocument(copies.removed, failure);
    case Action::Plan:
      return RemovalPlanDocument({}, {}, copies.removed, copies.kept, failure);
    case Action::Remove:
      return RemovalDocument(outcomeBeforeTheHelper(copies, failure));
    case Action::JournalList:
    case Action::Restore:
    case Action::Purge:
      return JournalDocument(request, std::nullopt, failure);
    default: {
      const ExitStatus status = failure ? failure->status : kExitDone;
      return JsonDocumentText(JsonEnvelope(CommandNameOf(request.action), status, failure));
    }
  }
}

// Only the copies to remove go into the request, grouped by product; the kept ones do not reach
// the helper through it.
cleaner::CleanerRequest removalOf(const ChosenCopies& chosen, const std::string& toolBundle) {
  cleaner::CleanerRequest removal({}, {}, toolBundle);
  for (const auto& copy : chosen.removed) removal.pathsOf(*copy.product).push_back(copy.path);
  return removal;
}

// The progress lines as the helper's notifications change them, and the
// steps of the run's end; the one place they are printed.
class PrintedProgress final : public ProgressPage {
 public:
  explicit PrintedProgress(std::ostream& out) : out_(out) {}
  void setProcessingLabel(const std::string& text) override { print(text); }
  void setRemovingLabel(const std::string& text) override { print(text); }
  // The bar has no form as a line of text; the labels carry the progress here.
  void setProgressBar(double) override {}
  // The page's clearing prints nothing.
  void setStepLabel(const std::string& text) override {
    if (!text.empty()) print(text);
  }

 private:
  // A label may name a path the helper read from a user's folder.
  void print(const std::string& text) { out_ << platform::TerminalText(text) << std::endl; }
  // Held by reference, so the stream must outlive the page.
  std::ostream& out_;
};

}  // namespace

ExitStatus ReportStoppedRun(const CommandLineRequest& request, const RunFailure& failure,
                            std::ostream& out, std::ostream& err) {
  err << "QuilCleanerTool: " << platform::TerminalText(failure.message) << '\n';
  // The hint to read the help suits only a mistake in the arguments.
  if (failure.status == kExitUsage) err << "Try “QuilCleanerTool --help”.\n";
  // Flushed here because this path does not pass through run(), which flushes for the tool's own
  // commands. No copies were read yet, so the document gets empty lists.
  if (request.json) out << documentBeforeTheWork(request, failure, {}) << std::flush;
  return failure.status;
}

ExitStatus PrintHelp(const CommandLineRequest& request, std::ostream& out) {
  if (!request.json) {
    out << CommandLineHelp();
    return kExitDone;
  }
  Json document = JsonEnvelope("help", kExitDone, std::nullopt);
  document["usage"] = CommandLineHelp();
  out << JsonDocumentText(document);
  return kExitDone;
}

// Picks the most telling reason. Without a known destination only the error itself is left; a
// missing folder is named outright, since it explains the failure better than the move's error;
// otherwise the destination and the error are given together.
std::string CommandLineTool::whyNotMoved(const platform::Error& error) const {
  const auto destination = UserLogPath(services_);
  if (!destination) return error.localizedDescription();
  const std::string folder = platform::path::deletingLastComponent(*destination);
  if (!services_.files.isDirectory(folder))
    return platform::format("not moved: there is no folder %@", folder);
  return platform::format("not moved to %@: %@", *destination, error.localizedDescription());
}

ExitStatus CommandLineTool::run(const CommandLineRequest& request) {
  using Action = CommandLineRequest::Action;
  ExitStatus status = kExitDone;
  switch (request.action) {
    case Action::Version:
      status = version(request);
      break;
    case Action::List:
      status = list(request);
      break;
    case Action::Plan:
      status = plan(request);
      break;
    case Action::JournalList:
    case Action::Restore:
    case Action::Purge:
      status = askHelper(request);
      break;
    // Any action without a case above runs a removal, so a new action needs its own case here
    // before it can be passed in.
    default:
      status = remove(request);
      break;
  }
  // The commands write their results without flushing and rely on this one flush.
  out_.flush();
  return status;
}

ExitStatus CommandLineTool::version(const CommandLineRequest& request) {
  const std::optional<platform::Bundle> bundle =
      toolBundle_ ? platform::Bundle::open(services_.files, *toolBundle_) : std::nullopt;
  const auto shortVersion = bundle ? bundle->infoString("CFBundleShortVersionString") : std::nullopt;
  const auto build = bundle ? bundle->infoString("CFBundleVersion") : std::nullopt;
  // No bundle, a bundle that cannot be opened and a missing key all end here. Both values are
  // needed, as the line and the document show both.
  if (!shortVersion || !build) {
    return stop(request, {kExitFailed, error_code::kOutsideBundle,
                          "QuilCleanerTool runs outside its bundle QuilCleanerTool.app, whose "
                          "Info.plist holds the version."});
  }
  if (!request.json) {
    out_ << "QuilCleanerTool " << platform::TerminalText(*shortVersion) << " (build "
         << platform::TerminalText(*build) << ")\n";
    return kExitDone;
  }
  Json document = JsonEnvelope("version", kExitDone, std::nullopt);
  document["version"] = JsonText(*shortVersion);
  document["build"] = JsonText(*build);
  out_ << JsonDocumentText(document);
  return kExitDone;
}

// Asks the controller for all chosen products in one call, then flattens the answer into one list,
// in the order of the product table.
platform::Result<std::vector<ProductCopy>> CommandLineTool::findCopies(
    CleanerController& controller, const CommandLineRequest& request) {
  std::vector<const Product*> asked;
  std::vector<std::string_view> identifiers;
  for (const Product* product : products::AllProducts()) {
    if (!request.chooses(*product)) continue;
    // The two lists are filled in step, because the answer is matched to its product by position
    // alone.
    asked.push_back(product);
    identifiers.push_back(product->bundleIdentifier);
  }
  // An error leaves the function here, so the caller can tell an unreadable machine from one with
  // no copies.
  QUIL_ASSIGN_OR_RETURN(found, controller.findInstalledCopies(identifiers));
  std::vector<ProductCopy> copies;
  // The index runs over the chosen products, not the whole table: if only the first and third are
  // chosen, found[1] belongs to the third.
  for (std::size_t product = 0; product < asked.size(); ++product) {
    for (installer::FoundCopy& copy : found[product])
      copies.push_back(copyOf(services_.files, *asked[product], std::move(copy)));
  }
  return copies;
}

ExitStatus CommandLineTool::list(const CommandLineRequest& request) {
  // Listing needs no bundle, so an empty path is passed when the program runs from elsewhere.
  CleanerController controller(services_, toolBundle_.value_or(""), waitClock_);
  const auto copies = findCopies(controller, request);
  if (!copies) {
    return stop(request, {kExitMachineUnreadable, error_code::kMachineUnreadable,
                          launchServicesUnreadable(copies.error())});
  }
  // Finding nothing is no failure: the notice goes to the error stream, the output is an empty
  // list and the status is done.
  if (copies->empty()) err_ << kProductNotFoundMessage.source << '\n';
  if (request.json) {
    out_ << ListDocument(*copies, std::nullopt);
  } else {
    PrintCopyPaths(out_, *copies);
  }
  return kExitDone;
}

// The message is printed in both modes and the document only with --json. The copies passed on end
// up in the document, so a caller that has already chosen them should hand them over.
ExitStatus CommandLineTool::stop(const CommandLineRequest& request, const RunFailure& failure,
                                 const ChosenCopies& copies) {
  err_ << platform::TerminalText(failure.message) << '\n';
  if (request.json) out_ << documentBeforeTheWork(request, failure, copies);
  return failure.status;
}

// The document carries no failure and the status is done, so a script that repeats a removal sees
// success the second time.
ExitStatus CommandLineTool::nothingToRemove(const CommandLineRequest& request,
                                            std::string_view why, const ChosenCopies& copies) {
  err_ << why << '\n';
  if (request.json) out_ << documentBeforeTheWork(request, std::nullopt, copies);
  return kExitDone;
}

// The answer is compared with the first button, so OK must stay first in the list. Any other
// answer counts as a refusal.
bool CommandLineTool::confirmed(std::string_view question) {
  return alerts_.runModal({.style = platform::AlertStyle::Warning,
                           .messageText = std::string(question),
                           .buttonTitles = {kOKButton.source, kCancelButton.source}}) ==
         platform::kAlertFirstButtonReturn;
}

std::variant<ChosenCopies, RunFailure> CommandLineTool::chooseCopies(
    const CommandLineRequest& request, CleanerController& controller) {
  const auto found = findCopies(controller, request);
  if (!found) {
    return RunFailure{kExitMachineUnreadable, error_code::kMachineUnreadable,
                      launchServicesUnreadable(found.error())};
  }
  // Checked before the copies are split, so one mistyped exclusion stops the whole run and does
  // not let the remaining ones take effect.
  if (const auto unknown = unknownExclusion(*found, request.excluded)) {
    return RunFailure{
        kExitUsage, error_code::kUnknownExclusion,
        platform::format("--exclude “%@” is none of the copies found; nothing was removed.",
                         *unknown)};
  }
  ChosenCopies chosen;
  // Each copy lands in exactly one of the two lists, in the order found.
  for (const auto& copy : *found)
    (isExcluded(copy, request.excluded) ? chosen.kept : chosen.removed).push_back(copy);
  return chosen;
}

// Shares chooseCopies and removalOf with remove, so the plan is built from the same choice of
// copies that a removal with the same options would make. It asks no question and opens no removal
// session.
ExitStatus CommandLineTool::plan(const CommandLineRequest& request) {
  CleanerController controller(services_, toolBundle_.value_or(""), waitClock_);
  auto choice = chooseCopies(request, controller);
  if (const auto* failure = std::get_if<RunFailure>(&choice)) return stop(request, *failure);
  const ChosenCopies& chosen = std::get<ChosenCopies>(choice);
  // Unlike a removal, the plan goes on after this notice and prints what it has, even with no
  // copies.
  if (chosen.removed.empty() && chosen.kept.empty()) err_ << kProductNotFoundMessage.source << '\n';
  const cleaner::CleanerRequest removal = removalOf(chosen, controller.toolBundle());
  const RemovalPlan plan = PlanRemoval(services_, removal);
  const ToolSteps tool = PlanToolSteps(services_, removal, request.journal);
  // Stays empty without --journal, which tells the reports that no quarantine was asked about.
  std::optional<QuarantinePlan> quarantine;
  if (request.journal) {
    const auto space = journal::QuarantineSpaceOf(plan, services_.files, journalStorage_);
    const auto room = journal::CheckQuarantineRoom(space, services_.files, journalStorage_);
    // Too little room is part of the plan's answer, not a failure of the command: the reason is
    // shown and the status stays done. The same lack stops a real removal.
    quarantine =
        QuarantinePlanOf(plan, space.bytes,
                         room ? std::nullopt : std::optional(room.error().localizedDescription()));
  }
  if (request.json) {
    out_ << RemovalPlanDocument(plan, tool, chosen.removed, chosen.kept, std::nullopt, quarantine);
  } else {
    PrintRemovalPlan(out_, plan, tool, chosen.removed, chosen.kept, quarantine);
  }
  return kExitDone;
}

// The sense is inverted: an empty result means there is room, and a text is the reason there is
// not.
std::optional<std::string> CommandLineTool::quarantineLacksRoom(
    const cleaner::CleanerRequest& removal) {
  // Counts with WrittenOnly, where plan leaves the counting at its default, so the two can arrive
  // at different amounts for the same copies.
  const auto space = journal::QuarantineSpaceOf(PlanRemoval(services_, removal), services_.files,
                                                journalStorage_, journal::Count::WrittenOnly);
  const auto room = journal::CheckQuarantineRoom(space, services_.files, journalStorage_);
  if (room) return std::nullopt;
  return room.error().localizedDescription();
}

ExitStatus CommandLineTool::askHelper(const CommandLineRequest& request) {
  using Action = CommandLineRequest::Action;
  // Checked before the purge question, so nobody is asked to confirm a request that no helper
  // could serve.
  if (!toolBundle_) {
    return stop(request, {kExitFailed, error_code::kOutsideBundle,
                          "QuilCleanerTool runs outside its bundle QuilCleanerTool.app, which "
                          "carries the helper."});
  }
  // Starts as a list request and is replaced for the other two verbs.
  cleaner::JournalRequest asked{cleaner::JournalRequest::Verb::List};
  if (request.action == Action::Restore)
    asked = {cleaner::JournalRequest::Verb::Restore, request.runId};
  if (request.action == Action::Purge) {
    // An age takes precedence over a run id: with olderThanDays set, runId is not read.
    asked = request.olderThanDays
                ? cleaner::JournalRequest{cleaner::JournalRequest::Verb::PurgeOlderThan,
                                          {},
                                          *request.olderThanDays}
                : cleaner::JournalRequest{cleaner::JournalRequest::Verb::Purge, request.runId};
  }
  // What a purge lets go no restore brings back.
  if (request.action == Action::Purge && !request.yes) {
    // Flushed at the end, so that what is about to go is on the screen before the question
    // appears.
    forPerson(request) << (request.olderThanDays
                               ? platform::format("Every run kept that started more than %@ "
                                                  "days ago goes for good.",
                                                  static_cast<long long>(*request.olderThanDays))
                               : "The run " + platform::TerminalText(request.runId) +
                                     " goes for good.")
                       << std::endl;
    if (!confirmed(kConfirmPurgeQuestion))
      return stop(request, {kExitDeclined, error_code::kDeclined, "Nothing was purged."});
  }
  CleanerController controller(services_, *toolBundle_, waitClock_);
  forPerson(request) << "Starting the helper, which keeps the runs as root..." << std::endl;
  // Two kinds of failure are kept apart. An error here means that there is no answer to report,
  // and the run stops.
  const auto answer = AskHelper(services_, controller, asked);
  if (!answer) {
    return stop(request, {kExitFailed, error_code::kNotificationsUnavailable,
                          "The helper's notifications cannot be heard: " +
                              answer.error().localizedDescription()});
  }
  // An answer can itself tell of a failure. It is still reported in full, with the reason on the
  // error stream and the failure's status returned.
  const std::optional<RunFailure> failure = answer->failure();
  if (failure) err_ << platform::TerminalText(failure->message) << '\n';
  if (request.json) {
    out_ << JournalDocument(request, *answer, failure);
  } else {
    PrintJournalAnswer(out_, request, *answer);
  }
  return failure ? failure->status : kExitDone;
}

// The steps run from the cheapest refusal to the real work: choice of copies, bundle, room for the
// journal, question, running products, notifications, and then the helper. Each return before
// session.run() leaves the copies as they were, which is what the messages promise, so a new check
// belongs above that call.
ExitStatus CommandLineTool::remove(const CommandLineRequest& request) {
  CleanerController controller(services_, toolBundle_.value_or(""), waitClock_);
  auto choice = chooseCopies(request, controller);
  if (const auto* failure = std::get_if<RunFailure>(&choice)) return stop(request, *failure);
  // Refers into `choice`, which must stay alive and unchanged to the end of the function.
  const ChosenCopies& chosen = std::get<ChosenCopies>(choice);
  // Having no copies at all and having only excluded ones are told apart only to give the right
  // reason; both end as done.
  if (chosen.removed.empty() && chosen.kept.empty())
    return nothingToRemove(request, kProductNotFoundMessage.source, chosen);
  if (chosen.removed.empty()) return nothingToRemove(request, kEveryCopyExcluded, chosen);
  // Comes after the empty cases, so a run with nothing to remove succeeds even outside the bundle.
  if (!toolBundle_) {
    return stop(request,
                {kExitFailed, error_code::kOutsideBundle,
                 "QuilCleanerTool runs outside its bundle QuilCleanerTool.app, which carries "
                 "the helper and the file lists; nothing was removed."},
                chosen);
  }

  if (request.journal) {
    // Asked before the question, so a person does not confirm a run that would not start.
    if (const auto lacking = quarantineLacksRoom(removalOf(chosen, *toolBundle_))) {
      return stop(request,
                  {kExitFailed, error_code::kJournalNotStarted,
                   *lacking + " The journaled run does not start; " + std::string(kNothingRemoved)},
                  chosen);
    }
    // Told to the controller before the session that uses it is made.
    controller.journalRemovals();
  }
  // Whoever answers the question sees what it is about.
  PrintListedCopies(forPerson(request), chosen.removed, chosen.kept);
  // The question may come by another way than this stream, so the listing must be written out
  // first.
  forPerson(request).flush();
  if (!request.yes && !confirmed(kConfirmRemovalMessage.source))
    return stop(request, {kExitDeclined, error_code::kDeclined, std::string(kNothingRemoved)},
                chosen);
  PrintedProgress page(forPerson(request));
  RemovalSession session(services_, alerts_, EnglishTexts(), controller, page, chosen);
  // Looked at after the question, since a product may have been started while it waited for an
  // answer.
  if (auto held = session.heldWhileRunning(); !held.empty()) {
    // Built by hand and not through stop, because the document must also list the running
    // programs.
    RemovalOutcome outcome = outcomeBeforeTheHelper(
        chosen, RunFailure{kExitProductRunning, error_code::kProductRunning,
                           "A product is running: " + held.front().name + ". " +
                               std::string(kNothingRemoved)});
    // Moved only now, since the message above reads the first program's name.
    outcome.running = std::move(held);
    err_ << platform::TerminalText(outcome.failure->message) << '\n';
    if (request.json) out_ << RemovalDocument(outcome);
    return kExitProductRunning;
  }

  // Listening begins before the helper is started, so that its first notifications are not missed;
  // if it cannot begin, the helper is not started.
  if (const auto heard = session.listen(); !heard) {
    return stop(request,
                {kExitFailed, error_code::kNotificationsUnavailable,
                 "The helper's notifications cannot be heard: " +
                     heard.error().localizedDescription() + " " + std::string(kNothingRemoved)},
                chosen);
  }
  forPerson(request) << "\nStarting the helper, which removes the copies as root..." << std::endl;
  RemovalOutcome outcome = session.run(RemovalSession::ProcessedLines::OnceServed);
  // Must come before the report, as this fills in the log's place, its copy and any problem with
  // either.
  putLogAway(outcome, request);
  if (request.json) {
    out_ << RemovalDocument(outcome);
  } else {
    PrintRemovalOutcome(out_, outcome);
  }
  return outcome.exitStatus();
}

// Does nothing when the helper wrote no log, even if a copy was asked for. Its failures go into
// the outcome as text and leave the helper's result alone.
void CommandLineTool::putLogAway(RemovalOutcome& outcome, const CommandLineRequest& request) {
  if (!outcome.logWritten) return;
  const auto moved = MoveSharedLogToUserLogs(services_);
  // A log that could not be moved is still at the shared path, so that place is reported beside
  // the reason.
  outcome.logPlace = moved ? *moved : std::string(kHelperSharedLogPath);
  if (!moved) outcome.logProblem = whyNotMoved(moved.error());
  if (!request.logCopy) return;
  // Set before copying is tried, so the report can name the destination even when the copy fails.
  outcome.logCopy = request.logCopy;
  // Copies from where the log is now, so a failed move does not prevent the copy.
  if (const auto copied = CopyLog(services_.files, outcome.logPlace, *request.logCopy); !copied)
    outcome.logCopyProblem = copied.error().localizedDescription();
}
