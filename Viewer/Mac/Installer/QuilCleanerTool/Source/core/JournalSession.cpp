/*
 * Sends the helper a request on its kept runs and gathers what it answers. The answers come as
 * notifications while launchTool runs, each adding to one JournalAnswer; the launcher's status and
 * failure text are filled in after it returns. failure() then judges the gathered whole, so it has
 * a meaning only once AskHelper has returned.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/JournalSession.h"

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/HelperProgress.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalOutcome.h"
#include "platform/string_format.h"

// The order matters: a launcher failure explains a missing result, so it is told first, and the
// result is read only after it is known to be there.
std::optional<RunFailure> JournalAnswer::failure() const {
  if (status != 0) return LauncherFailure(status, failureDescription);
  if (!result) {
    return RunFailure{kExitFailed, error_code::kJournalRequestFailed,
                      "The helper reported done without saying how the request ended."};
  }
  if (!result->succeeded)
    return RunFailure{kExitFailed, error_code::kJournalRequestFailed, result->message};
  // Runs come one to a notification, apart from the result that counts them. A result of 3 with 2
  // runs gathered means the list is incomplete, which must not pass for a full one.
  if (static_cast<std::size_t>(result->runs) != runs.size()) {
    return RunFailure{kExitFailed, error_code::kJournalRequestFailed,
                      platform::format("The helper listed %@ runs, of which %@ arrived.",
                                       result->runs, runs.size())};
  }
  if (result->left > 0) {
    return RunFailure{kExitDoneWithFailures, error_code::kDoneWithFailures,
                      platform::format("Restored, but %@ place%@ left alone: something else "
                                       "is there now, and what the run took stays kept.",
                                       result->left, result->left == 1 ? " was" : "s were")};
  }
  return std::nullopt;
}

platform::Result<JournalAnswer> AskHelper(const platform::Services& services,
                                          CleanerController& controller,
                                          const cleaner::JournalRequest& request) {
  JournalAnswer answer;
  // `heard` has to live until launchTool returns, or the answers go unheard. It is declared after
  // `answer`, which the handler writes to by reference, and so is destroyed before it.
  QUIL_ASSIGN_OR_RETURN(
      heard, HelperNotifications::observe(services, [&answer](const platform::Notification& note) {
        if (note.name == cleaner::kDoneNotification) gDidGetDoneNotificationFromHelper = true;
        if (!note.userInfo) return;
        if (note.name == cleaner::kJournalResultNotification) {
          answer.result = cleaner::JournalResultFrom(*note.userInfo);
        } else if (note.name == cleaner::kJournalRunNotification) {
          if (auto run = cleaner::KeptRunFrom(*note.userInfo))
            answer.runs.push_back(std::move(*run));
        } else if (note.name == cleaner::kJournalLeftNotification) {
          if (auto left = cleaner::LeftPlaceFrom(*note.userInfo))
            answer.left.push_back(std::move(*left));
        }
      }));
  // The flag is global and may still be set from an earlier run; it is cleared before the launch
  // so that only this run's done counts.
  gDidGetDoneNotificationFromHelper = false;
  answer.status = controller.launchTool(cleaner::kJournalRequestMessageId,
                                        cleaner::buildJournalRequestText(request));
  answer.failureDescription = controller.failureDescription();
  return answer;
}
