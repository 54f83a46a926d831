#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RemovalOutcomeAlert.h"

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"
#include "platform/string_format.h"

namespace {

std::vector<LoggedFailure> failuresOf(const RemovalLogReport& log) {
  std::vector<LoggedFailure> failures;
  for (const CopyInLog& copy : log.copies)
    failures.insert(failures.end(), copy.items.failed.begin(), copy.items.failed.end());
  failures.insert(failures.end(), log.others.failed.begin(), log.others.failed.end());
  return failures;
}

std::string notRemoved(const LoggedFailure& failure, const Translator& texts) {
  if (failure.item.empty())
    return platform::format(texts.translate(kNotRemovedDetail), failure.reason);
  if (failure.reason.empty())
    return platform::format(texts.translate(kNotRemovedDetail), failure.item);
  return platform::format(texts.translate(kNotRemovedBecauseDetail), failure.item, failure.reason);
}

std::string detailsOf(const RemovalOutcome& outcome, const Translator& texts) {
  std::vector<std::string> lines;
  for (const std::string& copy : outcome.stillInstalled)
    lines.push_back(platform::format(texts.translate(kStillInstalledDetail), copy));
  const std::vector<LoggedFailure> failures = failuresOf(outcome.log);
  for (std::size_t i = 0; i < failures.size() && i < kFailuresNamed; ++i)
    lines.push_back(notRemoved(failures[i], texts));
  if (failures.size() > kFailuresNamed) {
    const std::size_t more = failures.size() - kFailuresNamed;
    lines.push_back(more == 1 ? texts.translate(kOneMoreNotRemovedDetail)
                              : platform::format(texts.translate(kMoreNotRemovedDetail), more));
  }
  if (outcome.logWritten) lines.push_back(texts.translate(kLogListsEverythingDetail));
  std::string details;
  for (const std::string& line : lines) details += (details.empty() ? "" : "\n") + line;
  return details;
}

}  // namespace

platform::Alert RemovalOutcomeAlert(const RemovalOutcome& outcome, const Translator& texts) {
  platform::Alert alert{.style = platform::AlertStyle::Informational,
                        .buttonTitles = {texts.translate(kOKButton)}};
  switch (outcome.exitStatus()) {
    case kExitDone:
      alert.messageText = texts.translate(kRemovalSucceededMessage);
      return alert;
    case kExitDoneWithFailures:
      alert.style = platform::AlertStyle::Warning;
      alert.messageText = texts.translate(kNotEverythingRemovedMessage);
      alert.informativeText = detailsOf(outcome, texts);
      if (outcome.logWritten) alert.buttonTitles.push_back(texts.translate(kShowLogButton));
      return alert;
    default:
      alert.messageText = texts.translate(kRemovalFailedMessage);
      return alert;
  }
}
