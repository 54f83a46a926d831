/*
 * Turns the copies found and a removal's outcome into either lines for a person or one JSON
 * document. The printing functions write straight to the stream they are given and pass paths and
 * the log's text through TerminalText. The document functions build a Json value from an envelope
 * (command, status, failure) and return it as text for the caller to write. Both forms of a
 * removal read the same finished RemovalOutcome, so its log place and log copy must be filled in
 * before either is called. Nothing here keeps state between calls.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineReport.h"

#include <algorithm>
#include <ostream>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"
#include "platform/string_format.h"
#include "platform/terminal_text.h"

namespace {

constexpr std::string_view kSucceeded = kRemovalSucceededMessage.source;
constexpr std::string_view kFailed = kRemovalFailedMessage.source;

// An empty list prints nothing, not even its heading, so callers pass their lists without checking
// them first.
void printPaths(std::ostream& out, std::string_view heading,
                const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  out << heading << '\n';
  for (const auto& path : paths) out << "  " << platform::TerminalText(path) << '\n';
}

std::vector<std::string> pathsOf(const std::vector<ProductCopy>& copies) {
  std::vector<std::string> paths;
  for (const auto& copy : copies) paths.push_back(copy.path);
  return paths;
}

void printFailures(std::ostream& out, const LoggedItems& items) {
  for (const LoggedFailure& failure : items.failed) {
    // An entry that names no item shows its reason in the item's place. With both, the line reads
    // "item (reason)"; with an item alone, the parentheses are left out.
    out << "  " << platform::TerminalText(failure.item.empty() ? failure.reason : failure.item);
    if (!failure.item.empty() && !failure.reason.empty())
      out << " (" << platform::TerminalText(failure.reason) << ")";
    out << '\n';
  }
}

// The words are values of the JSON "found" key, which tools may match on. A copy that is not
// registered is taken to be in the Trash, so whoever builds a ProductCopy must set at least one of
// the two flags.
std::string_view foundName(const ProductCopy& copy) {
  if (copy.registered && copy.inTrash) return "both";
  return copy.registered ? "registered" : "trash";
}

// The three keys are present even when their lists are empty, so a reader of the document can
// index them without a check.
Json itemsJson(const LoggedItems& items) {
  Json failed = Json::array();
  for (const LoggedFailure& failure : items.failed)
    failed.push_back(Json{{"item", JsonText(failure.item)}, {"reason", JsonText(failure.reason)}});
  return Json{{"removed", JsonTexts(items.removed)},
              {"missing", JsonTexts(items.missing)},
              {"failed", std::move(failed)}};
}

}  // namespace

void PrintCopyPaths(std::ostream& out, const std::vector<ProductCopy>& copies) {
  for (const auto& copy : copies) out << platform::TerminalText(copy.path) << '\n';
}

void PrintListedCopies(std::ostream& out, const std::vector<ProductCopy>& copies,
                       const std::vector<ProductCopy>& kept) {
  out << "Applications to remove:\n";
  // The headings follow the order of the product table, not that of the copies. Products are
  // compared by address, so a copy must point into that table to be listed.
  for (const Product* product : products::AllProducts()) {
    std::vector<std::string> paths;
    for (const auto& copy : copies)
      if (copy.product == product) paths.push_back(copy.path);
    if (paths.empty()) continue;
    out << "  " << product->displayName << '\n';
    for (const auto& path : paths) out << "    " << platform::TerminalText(path) << '\n';
  }
  printPaths(out, "Kept, as --exclude asks:", pathsOf(kept));
}

// Reads the outcome in a fixed order: result message, failure, journal run, then the lists and the
// log. The message follows exitStatus(), while the lines below it follow the helper's own status
// and log, which can differ: a served run may still leave copies behind.
void PrintRemovalOutcome(std::ostream& out, const RemovalOutcome& outcome) {
  // As the window's alert says it: success only when nothing stayed.
  switch (outcome.exitStatus()) {
    case kExitDone:
      out << kSucceeded << '\n';
      break;
    case kExitDoneWithFailures:
      out << kNotEverythingRemovedMessage.source << '\n';
      break;
    default:
      out << kFailed << '\n';
      break;
  }
  // Served means that the helper ended with status 0 and its log does not say it had no request.
  const bool served = outcome.status == 0 && !outcome.log.noRequest;
  const bool journalRefused =
      outcome.failure && outcome.failure->code == error_code::kJournalNotStarted;
  // A failure beside a served run is left out here, except a journal that did not start, whose
  // reason is printed even then.
  if ((!served || journalRefused) && outcome.failure)
    out << platform::TerminalText(outcome.failure->message) << '\n';
  if (outcome.journalRun) {
    out << "What the run removed is kept as run " << platform::TerminalText(*outcome.journalRun)
        << "; --restore " << platform::TerminalText(*outcome.journalRun) << " puts it back.\n";
  }
  // With 3 copies asked for and 1 left, the sentence is built from the numbers 1 and 3. A run that
  // was not served has its failure message above instead.
  if (served && !outcome.stillInstalled.empty()) {
    out << "Yet " << CopiesStillInstalled(outcome.stillInstalled.size(), outcome.copies.size())
        << " still installed; the helper's lines in the system log (/private/var/log/system.log) "
           "say why.\n";
  }
  out << '\n';
  // The outcome holds no list of removed copies, so it is worked out as the copies asked for minus
  // those still installed, by exact path: of A, B and C with B still installed, A and C count as
  // removed.
  std::vector<std::string> removed;
  for (const auto& copy : outcome.copies) {
    if (std::find(outcome.stillInstalled.begin(), outcome.stillInstalled.end(), copy.path) ==
        outcome.stillInstalled.end())
      removed.push_back(copy.path);
  }
  printPaths(out, "Removed:", removed);
  printPaths(out, "Still installed:", outcome.stillInstalled);
  printPaths(out, "Kept, as --exclude asks:", pathsOf(outcome.kept));
  if (const std::size_t failures = outcome.log.failureCount()) {
    out << platform::format("The log records %d item%@ that could not be removed:\n",
                            static_cast<long long>(failures), failures == 1 ? "" : "s");
    // Failures under a copy come first, then those the log ties to no copy. The heading's count
    // comes from the log as a whole.
    for (const CopyInLog& copy : outcome.log.copies) printFailures(out, copy.items);
    printFailures(out, outcome.log.others);
  }
  // Without a log, neither its place nor its problem is read. With one, a problem, such as a log
  // that could not be moved, follows the place in parentheses.
  if (!outcome.logWritten) {
    out << "The helper wrote no log.\n";
  } else if (outcome.logProblem.empty()) {
    out << "Log: " << platform::TerminalText(outcome.logPlace) << '\n';
  } else {
    out << "Log: " << platform::TerminalText(outcome.logPlace) << " (" << platform::TerminalText(outcome.logProblem)
        << ")\n";
  }
  // The copy's destination is named even when copying failed; the parentheses then say that it was
  // not made.
  if (outcome.logCopy && outcome.logWritten) {
    out << "Log copied to: " << platform::TerminalText(*outcome.logCopy);
    if (!outcome.logCopyProblem.empty())
      out << " (not copied: " << platform::TerminalText(outcome.logCopyProblem) << ")";
    out << '\n';
  }
}

Json CopyJson(const ProductCopy& copy) {
  // The product pointer is followed without a check, so a copy must have its product set.
  return Json{{"product", std::string(copy.product->name)},
              {"bundleIdentifier", std::string(copy.product->bundleIdentifier)},
              {"path", JsonText(copy.path)},
              {"version", JsonOptionalText(copy.version)},
              {"track", JsonOptionalText(copy.track)},
              {"found", std::string(foundName(copy))}};
}

Json CopiesJson(const std::vector<ProductCopy>& copies) {
  Json array = Json::array();
  for (const ProductCopy& copy : copies) array.push_back(CopyJson(copy));
  return array;
}

Json PathsJson(const std::vector<ProductCopy>& copies) { return JsonTexts(pathsOf(copies)); }

std::string ListDocument(const std::vector<ProductCopy>& copies,
                         const std::optional<RunFailure>& failure) {
  // The "copies" key is written for a failed run too, as an empty array when no copies were read.
  Json document = JsonEnvelope("list", failure ? failure->status : kExitDone, failure);
  document["copies"] = CopiesJson(copies);
  return JsonDocumentText(document);
}

// Serves a removal that ran and one that stopped before the helper. In the second case the log is
// empty, so the per-copy lists come out empty and the log keys null.
std::string RemovalDocument(const RemovalOutcome& outcome) {
  Json document = JsonEnvelope("remove", outcome.exitStatus(), outcome.failure);
  Json copies = Json::array();
  for (const ProductCopy& copy : outcome.copies) {
    Json entry = CopyJson(copy);
    // The log's entries are joined to the copies by exact path, not by position, so the two lists
    // may differ in order and length.
    const auto logged =
        std::find_if(outcome.log.copies.begin(), outcome.log.copies.end(),
                     [&](const CopyInLog& inLog) { return inLog.appPath == copy.path; });
    // A copy the log does not mention gets three empty lists. The merged keys (removed, missing,
    // failed) differ from those of CopyJson, so the update overwrites nothing; a new key in either
    // must keep it so.
    entry.update(itemsJson(logged == outcome.log.copies.end() ? LoggedItems() : logged->items));
    copies.push_back(std::move(entry));
  }
  document["copies"] = std::move(copies);
  document["kept"] = PathsJson(outcome.kept);
  document["stillInstalled"] = JsonTexts(outcome.stillInstalled);
  // This key is left out when there is no journal run, unlike "log" and "logCopy", which are then
  // null.
  if (outcome.journalRun) document["journalRun"] = JsonText(*outcome.journalRun);
  document["others"] = itemsJson(outcome.log.others);
  Json running = Json::array();
  for (const RunningProgram& program : outcome.running)
    running.push_back(
        Json{{"product", std::string(program.product->name)}, {"name", JsonText(program.name)}});
  document["running"] = std::move(running);
  document["log"] = outcome.logWritten ? JsonText(outcome.logPlace) : Json(nullptr);
  // Null means that no copy was asked for or there was no log to copy. Otherwise "error" tells the
  // two results apart: null for a copy made, text for one that failed.
  document["logCopy"] =
      outcome.logCopy && outcome.logWritten
          ? Json{{"path", JsonText(*outcome.logCopy)},
                 {"error", outcome.logCopyProblem.empty() ? Json(nullptr)
                                                          : JsonText(outcome.logCopyProblem)}}
          : Json(nullptr);
  return JsonDocumentText(document);
}
