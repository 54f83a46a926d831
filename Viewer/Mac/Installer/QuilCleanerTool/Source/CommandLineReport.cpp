/*
 * Renders the copies found and the outcome of a removal, either as indented lines on a stream or
 * as one JSON document returned as a string. Both forms draw on the same RemovalOutcome, which the
 * caller has filled in beforehand; nothing here touches the disk or the helper. Whether a copy
 * counts as removed follows from the list of copies still installed, while the log supplies the
 * reasons and the items that failed. The exit status is worked out separately from the launcher's
 * status, the log and the number of copies left.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineReport.h"

#include <algorithm>
#include <ostream>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CleanerController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CleanerMessages.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/JsonWriter.h"
#include "cleaner-helper/protocol/CleanerRequest.h"
#include "platform/authorization.h"
#include "platform/string_format.h"

// The addresses of these two objects identify the products: ProductCopy::product is compared by
// pointer, so a copy of a Product with equal text would match neither heading.
const Product kQuillarProduct{"Quillar", "Korvath Quillar (editor)",
                              cleaner::kEditorBundleIdentifier};
const Product kPerusaProduct{"Perusa", "Korvath Perusa (viewer)", cleaner::kViewerBundleIdentifier};

namespace {

constexpr std::string_view kSucceeded = kRemovalSucceededMessage;
constexpr std::string_view kFailed = kRemovalFailedMessage;

// Expects a status other than 0; a 0 would fall to the default and read as a failed authorization.
// Only a failed helper launch uses `failureDescription`, and its sentence still stands alone when
// that is empty.
std::string explanationOf(int status, const std::string& failureDescription) {
  switch (status) {
    case platform::kAuthorizationDenied:
      return platform::format("The right to install the helper was denied (status %d).", status);
    case platform::kAuthorizationCanceled:
      return platform::format("The authorization was canceled (status %d).", status);
    case kHelperLaunchFailed:
      return failureDescription.empty()
                 ? "The helper could not be started or given the request."
                 : "The helper could not be started or given the request: " + failureDescription;
    case kHelperDidNotFinish:
      return "The helper did not report done within 900 seconds; it may still be working.";
    default:
      return platform::format("The authorization failed (status %d).", status);
  }
}

// An empty list prints nothing, not even its heading, so callers need no check of their own.
void printPaths(std::ostream& out, std::string_view heading,
                const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  out << heading << '\n';
  for (const auto& path : paths) out << "  " << path << '\n';
}

std::vector<std::string> pathsOf(const std::vector<ProductCopy>& copies) {
  std::vector<std::string> paths;
  for (const auto& copy : copies) paths.push_back(copy.path);
  return paths;
}

// A failure with both parts prints as "item (reason)". Without an item the reason takes its place,
// and the second test keeps it from being printed twice.
void printFailures(std::ostream& out, const LoggedItems& items) {
  for (const LoggedFailure& failure : items.failed) {
    out << "  " << (failure.item.empty() ? failure.reason : failure.item);
    if (!failure.item.empty() && !failure.reason.empty()) out << " (" << failure.reason << ")";
    out << '\n';
  }
}

// Adds keys to an object the caller has already begun and will end, as writeItems does too; called
// outside one, the keys would have no object to belong to.
void writeCopy(JsonWriter& json, const ProductCopy& copy) {
  json.key("product").value(copy.product->name);
  json.key("bundleIdentifier").value(copy.product->bundleIdentifier);
  json.key("path").value(copy.path);
}

void writeItems(JsonWriter& json, const LoggedItems& items) {
  json.key("removed").stringArray(items.removed);
  json.key("missing").stringArray(items.missing);
  json.key("failed").beginArray();
  for (const LoggedFailure& failure : items.failed) {
    json.beginObject().key("item").value(failure.item).key("reason").value(failure.reason);
    json.endObject();
  }
  json.endArray();
}

}  // namespace

// A launcher failure or a request that never arrived outranks the counts. With launcher status 0
// and a request received, one copy still installed is enough for kExitDoneWithFailures, even if
// the log records no failure.
ExitStatus ExitStatusOf(int launcherStatus, const RemovalLogReport& log,
                        std::size_t copiesStillInstalled) {
  if (launcherStatus != 0 || log.noRequest) return kExitFailed;
  return log.failureCount() > 0 || copiesStillInstalled > 0 ? kExitDoneWithFailures : kExitDone;
}

void PrintCopyPaths(std::ostream& out, const std::vector<ProductCopy>& copies) {
  for (const auto& copy : copies) out << copy.path << '\n';
}

void PrintListedCopies(std::ostream& out, const std::vector<ProductCopy>& copies,
                       const std::vector<ProductCopy>& kept) {
  out << "Applications to remove:\n";
  for (const Product* product : {&kQuillarProduct, &kPerusaProduct}) {
    std::vector<std::string> paths;
    // The two spaces here add to the two printPaths puts before each line, so paths stand four
    // deep under a product heading that is two deep.
    for (const auto& copy : copies)
      if (copy.product == product) paths.push_back("  " + copy.path);
    printPaths(out, platform::format("  %@", product->description), paths);
  }
  printPaths(out, "Kept, as --exclude asks:", pathsOf(kept));
}

void PrintRemovalOutcome(std::ostream& out, const RemovalOutcome& outcome) {
  out << (outcome.status == 0 ? kSucceeded : kFailed) << '\n';
  if (outcome.status != 0) out << explanationOf(outcome.status, outcome.failureDescription) << '\n';
  // Status 0 covers the launcher only, so the success message can already be out when the log says
  // no request came. This line corrects it, and the next block is then skipped so that only one
  // explanation appears.
  if (outcome.status == 0 && outcome.log.noRequest)
    out << "The helper says it received no request, so it removed nothing.\n";
  if (outcome.status == 0 && !outcome.log.noRequest && !outcome.stillInstalled.empty()) {
    const std::size_t left = outcome.stillInstalled.size();
    // Picks wording that fits the numbers: 1 left of 1 gives "the copy is", 3 of 3 "all 3 copies
    // are", 1 of 3 "1 of the 3 copies is" and 2 of 3 "2 of the 3 copies are".
    const std::string which =
        left == outcome.copies.size()
            ? (left == 1 ? std::string("the copy is") : platform::format("all %d copies are", left))
            : platform::format("%d of the %d copies %@", left, outcome.copies.size(),
                               left == 1 ? "is" : "are");
    out << "Yet " << which
        << " still installed; the helper's lines in the system log (/private/var/log/system.log) "
           "say why.\n";
  }
  out << '\n';
  std::vector<std::string> removed;
  // Removed means asked for and no longer installed, whatever the log says, so each copy lands in
  // exactly one of the two lists printed below. The match is on the exact path text.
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
    // Failures tied to a copy come first, then those the log ties to none.
    for (const CopyInLog& copy : outcome.log.copies) printFailures(out, copy.items);
    printFailures(out, outcome.log.others);
  }
  if (!outcome.logWritten) {
    out << "The helper wrote no log.\n";
  } else if (outcome.logProblem.empty()) {
    // An empty `logProblem` means the log reached the user's log folder; otherwise the place shown
    // is where it stayed, with the reason in parentheses.
    out << "Log: " << outcome.logPlace << '\n';
  } else {
    out << "Log: " << outcome.logPlace << " (" << outcome.logProblem << ")\n";
  }
}

std::string CopiesJson(const std::vector<ProductCopy>& copies, std::optional<ExitStatus> exitStatus,
                       std::string_view error) {
  JsonWriter json;
  json.beginObject();
  // The two keys appear together or not at all, so a plain listing has only "copies". An `error`
  // given without a status is not written.
  if (exitStatus) {
    json.key("exitStatus").value(static_cast<long long>(*exitStatus));
    json.key("error").value(error);
  }
  json.key("copies").beginArray();
  for (const auto& copy : copies) {
    json.beginObject();
    writeCopy(json, copy);
    json.endObject();
  }
  json.endArray().endObject();
  return json.text();
}

std::string RemovalOutcomeJson(const RemovalOutcome& outcome) {
  JsonWriter json;
  json.beginObject();
  json.key("exitStatus").value(static_cast<long long>(outcome.exitStatus));
  json.key("status").value(static_cast<long long>(outcome.status));
  json.key("result").value(outcome.status == 0 ? kSucceeded : kFailed);
  json.key("copies").beginArray();
  for (const auto& copy : outcome.copies) {
    json.beginObject();
    writeCopy(json, copy);
    json.key("stillInstalled")
        .value(std::find(outcome.stillInstalled.begin(), outcome.stillInstalled.end(), copy.path) !=
               outcome.stillInstalled.end());
    // A copy the log does not mention gets an empty LoggedItems, so "removed", "missing" and
    // "failed" are present for each copy and a reader need not test for them.
    const auto logged =
        std::find_if(outcome.log.copies.begin(), outcome.log.copies.end(),
                     [&](const CopyInLog& entry) { return entry.appPath == copy.path; });
    writeItems(json, logged == outcome.log.copies.end() ? LoggedItems() : logged->items);
    json.endObject();
  }
  json.endArray();
  json.key("kept").stringArray(pathsOf(outcome.kept));
  json.key("others").beginObject();
  writeItems(json, outcome.log.others);
  json.endObject();
  // The key is written even without a log, then as an empty string.
  json.key("log").value(outcome.logWritten ? outcome.logPlace : std::string());
  json.endObject();
  return json.text();
}
