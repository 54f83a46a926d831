#include "cleaner-helper/service/QuillarRemoval.h"

#include "cleaner-helper/remover/EditorTrack.h"
#include "cleaner-helper/remover/TrackName.h"
#include "cleaner-helper/remover/UninstallLog.h"
#include "cleaner-helper/service/EditorCopyRemoval.h"
#include "platform/bundle.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "protocol/CleanerRequest.h"

std::string_view QuillarRemoval::bundleIdentifier() const {
  return cleaner::kEditorBundleIdentifier;
}

std::optional<std::string> QuillarRemoval::trackOf(const std::string& appPath) {
  const auto bundle = platform::Bundle::open(run_.copyFiles(), appPath);
  if (!bundle) return std::nullopt;
  return EditorTrackOf(
      bundle->infoString(kTrackNameKey),
      run_.remover().getMajorVersionFrom(bundle->infoString("CFBundleVersion").value_or("")));
}

void QuillarRemoval::remove(const std::string& appPath) {
  EditorCopyRemoval(run_.services(), run_.remover(), run_.cleanerAppPath(), run_.deadline(),
                    [this](std::string_view message) { run_.log().writeLog(message); })
      .remove(appPath, GetBundleMajorVersion(run_.copyFiles(), appPath),
              reasonNotToRunTheRemoverToolOf(appPath));
}

std::optional<std::string> QuillarRemoval::reasonNotToRunTheRemoverToolOf(
    const std::string& appPath) {
  const std::optional<std::string> track = trackOf(appPath);
  const StayingCopies* staying = run_.staying();
  if (const auto keeper = track && staying
                              ? staying->ofTrack(cleaner::kEditorBundleIdentifier, *track)
                              : std::nullopt)
    return platform::format("[%@] of its track stays, whose items the tool would remove", *keeper);
  // What the tool is given could be swapped in after the copy was judged.
  if (run_.services().files.existsNoFollow(appPath)) {
    const FolderJudgment& judgment =
        run_.trust().judgeCopy(appPath, cleaner::kEditorBundleIdentifier);
    if (judgment.standardUserCanChange)
      return platform::format(
          "%@ can be changed by a user who is neither root nor an administrator",
          *judgment.standardUserCanChange);
  }
  return std::nullopt;
}

void QuillarRemoval::sweepUninstallLogsIntoSharedLog() {
  platform::FileSystem& files = run_.services().files;
  const auto applicationSupport = files.localApplicationSupportDirectory(false);
  if (!applicationSupport) return;
  const auto entries = files.walk(*applicationSupport);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!IsSweptUninstallLogPath(entry.relativePath)) continue;
    const std::string fullPath =
        platform::path::appendingComponent(*applicationSupport, entry.relativePath);
    // Gone with a folder removed earlier in this sweep.
    if (!files.existsNoFollow(fullPath)) continue;
    // Never through a link: the shared log is handed to the console user.
    const auto text = files.readRegularFileText(fullPath, kMaximumUninstallLogSize);
    // The remover's own lines, as they are; a log somebody else wrote into a
    // folder they can write is one entry on one line, never lines of its own.
    const auto attributes = files.attributes(fullPath);
    const bool roots = attributes && attributes->ownerId == 0;
    if (!text) {
      run_.log().writeEntry(std::string());
    } else {
      run_.log().writeEntry(roots ? *text : platform::escapingControlCharacters(*text));
    }
    (void)files.removeItem(fullPath);
  }
}
