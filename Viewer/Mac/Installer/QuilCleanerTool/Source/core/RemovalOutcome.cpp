/*
 * Turns what a removal came to into the one failure a script sees, or none. The launcher's status
 * is judged first and then a helper that got no request, since nothing else in the log matters
 * after either. Only when both pass do the logged failures and the copies left behind count, and
 * these two share one exit status and one message.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalOutcome.h"

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"
#include "platform/authorization.h"
#include "platform/string_format.h"

RunFailure LauncherFailure(int status, const std::string& failureDescription) {
  switch (status) {
    case platform::kAuthorizationDenied:
      return {kExitNotAuthorized, error_code::kNotAuthorized,
              platform::format("The right to install the helper was denied (status %d).", status)};
    case platform::kAuthorizationCanceled:
      return {kExitDeclined, error_code::kAuthorizationCanceled,
              platform::format("The authorization was canceled (status %d).", status)};
    case kHelperLaunchFailed:
      return {kExitFailed, error_code::kHelperNotStarted,
              failureDescription.empty()
                  ? "The helper could not be started or given the request."
                  : "The helper could not be started or given the request: " + failureDescription};
    case kHelperDidNotFinish:
      return {kExitFailed, error_code::kHelperNotDone,
              "The helper did not report done within 900 seconds; it may still be working."};
    // Takes each status without a case of its own, 0 included, so FailureOf() tests for 0 before
    // it calls.
    default:
      return {kExitFailed, error_code::kAuthorizationFailed,
              platform::format("The authorization failed (status %d).", status)};
  }
}

std::string CopiesStillInstalled(std::size_t left, std::size_t of) {
  // Needs a `left` of at least 1, which FailureOf() ensures by asking only when some copy is still
  // installed.
  if (left == of)
    return left == 1 ? std::string("the copy is") : platform::format("all %d copies are", left);
  return platform::format("%d of the %d copies %@", left, of, left == 1 ? "is" : "are");
}

std::optional<RunFailure> FailureOf(const RemovalOutcome& outcome) {
  if (outcome.status != 0) return LauncherFailure(outcome.status, outcome.failureDescription);
  if (outcome.log.noRequest)
    return RunFailure{kExitFailed, error_code::kNoRequestServed,
                      "The helper says it received no request, so it removed nothing."};
  std::vector<std::string> parts;
  if (const std::size_t failures = outcome.log.failureCount())
    parts.push_back(platform::format("the log records %d item%@ that could not be removed",
                                     failures, failures == 1 ? "" : "s"));
  if (!outcome.stillInstalled.empty())
    parts.push_back(CopiesStillInstalled(outcome.stillInstalled.size(), outcome.copies.size()) +
                    " still installed");
  if (parts.empty()) return std::nullopt;
  // There are at most two parts, so front and back cover them. Two failed items and one copy left
  // of three give "Done, but the log records 2 items that could not be removed; 1 of the 3 copies
  // is still installed."
  std::string message = "Done, but " + parts.front();
  if (parts.size() > 1) message += "; " + parts.back();
  return RunFailure{kExitDoneWithFailures, error_code::kDoneWithFailures, message + "."};
}
