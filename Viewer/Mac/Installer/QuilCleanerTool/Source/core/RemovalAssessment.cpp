/*
 * Puts together the outcome of a removal from the launcher's status, the disk and the new part of
 * the shared log. The log is parsed first, then stripped of failures that no longer matter, and
 * only then is the failure derived from the filled outcome; deriving it earlier would judge by
 * incomplete data.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalAssessment.h"

#include <algorithm>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerLog.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "protocol/EditorInstallation.h"

RemovalOutcome AssessRemoval(const platform::Services& services,
                             const CleanerController& controller, int launcherStatus,
                             const std::vector<ProductCopy>& copies,
                             const std::vector<ProductCopy>& kept, std::string_view logBefore) {
  RemovalOutcome outcome;
  outcome.status = launcherStatus;
  outcome.failureDescription = controller.failureDescription();
  outcome.copies = copies;
  outcome.kept = kept;

  const std::optional<platform::Bundle> toolBundle =
      platform::Bundle::open(services.files, controller.toolBundle());
  outcome.log =
      ReadRemovalLog(NewLogText(logBefore, ReadSharedLog(services.files)), StatusWords(toolBundle));
  // The disk decides here, not the log: a copy still at its path counts as installed whatever was
  // logged.
  for (const auto& copy : copies)
    if (services.files.existsNoFollow(copy.path)) outcome.stillInstalled.push_back(copy.path);
  const auto staysAnEditor = [&services](const ProductCopy& copy) {
    return copy.product == &products::kQuillar && services.files.existsNoFollow(copy.path);
  };
  // The deployment library leaves the application manager to such a copy.
  const bool anEditorCopyStays = std::any_of(copies.begin(), copies.end(), staysAnEditor) ||
                                 std::any_of(kept.begin(), kept.end(), staysAnEditor);
  // Both tests need an exact item. A failure whose item does not start with a slash, such as the
  // empty one of a logged exception, cannot be looked up on disk and so stays.
  outcome.log.keepFailuresThat([&](const LoggedFailure& failure) {
    // Removed by a later step, or never there.
    if (failure.item.starts_with('/') && !services.files.existsNoFollow(failure.item)) return false;
    return !(anEditorCopyStays && failure.item == cleaner::kApplicationManagerFolder &&
             failure.reason == cleaner::kApplicationManagerStillUsed);
  });
  outcome.failure = FailureOf(outcome);
  outcome.logWritten = services.files.existsNoFollow(kHelperSharedLogPath);
  return outcome;
}
