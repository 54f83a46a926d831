#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RemovalOutcomeAlert.h"

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"
#include "platform/string_format.h"

namespace {

constexpr std::string_view kNotEverythingRemoved =
    "The removal has finished, but not everything could be removed.";

std::vector<LoggedFailure> failuresOf(const RemovalLogReport& log) {
  std::vector<LoggedFailure> failures;
  for (const CopyInLog& copy : log.copies)
    failures.insert(failures.end(), copy.items.failed.begin(), copy.items.failed.end());
  failures.insert(failures.end(), log.others.failed.begin(), log.others.failed.end());
  return failures;
}

std::string detailsOf(const RemovalOutcome& outcome) {
  std::string details;
  for (const std::string& copy : outcome.stillInstalled)
    details += platform::format("Still installed: %@\n", copy);
  const std::vector<LoggedFailure> failures = failuresOf(outcome.log);
  for (std::size_t i = 0; i < failures.size() && i < kFailuresNamed; ++i) {
    const LoggedFailure& failure = failures[i];
    if (failure.item.empty()) {
      details += platform::format("Not removed: %@\n", failure.reason);
    } else if (failure.reason.empty()) {
      details += platform::format("Not removed: %@\n", failure.item);
    } else {
      details += platform::format("Not removed: %@ (%@)\n", failure.item, failure.reason);
    }
  }
  if (failures.size() > kFailuresNamed) {
    const std::size_t more = failures.size() - kFailuresNamed;
    details += platform::format("and %d more item%@ not removed\n", more, more == 1 ? "" : "s");
  }
  if (outcome.logWritten) details += "The log lists every item.";
  while (details.ends_with('\n')) details.pop_back();
  return details;
}

}  // namespace

platform::Alert RemovalOutcomeAlert(const RemovalOutcome& outcome) {
  platform::Alert alert{.style = platform::AlertStyle::Informational, .buttonTitles = {"OK"}};
  switch (outcome.exitStatus()) {
    case kExitDone:
      alert.messageText = kRemovalSucceededMessage;
      return alert;
    case kExitDoneWithFailures:
      alert.style = platform::AlertStyle::Warning;
      alert.messageText = kNotEverythingRemoved;
      alert.informativeText = detailsOf(outcome);
      if (outcome.logWritten) alert.buttonTitles.emplace_back(kShowLogButtonTitle);
      return alert;
    default:
      alert.messageText = kRemovalFailedMessage;
      return alert;
  }
}
