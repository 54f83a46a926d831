// What root trusts of the copies a run names and finds: a copy in a place a
// standard user can write is removed as a whole only when it is the maker's
// sealed copy, root's throughout; otherwise only its bundle goes, and
// nothing its bundle information names.
#include "cleaner-helper/remover/EditorTrack.h"
#include "cleaner-helper/remover/TrackName.h"
#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "platform/bundle.h"
#include "platform/string_format.h"
#include "protocol/CleanerRequest.h"

void PrsCleanerHelper::trustCopies() {
  trust_ = std::make_unique<CopyTrust>(services_,
                                       [this](std::string_view message) { writeLog(message); });
  trustedFiles_ = std::make_unique<TrustedFiles>(services_.files, *trust_);
  rTool->trustThrough(*trust_, *trustedFiles_);
}

std::optional<std::string> PrsCleanerHelper::distrustOf(const std::string& appPath,
                                                        std::string_view bundleIdentifier) {
  // A copy gone already has nothing to name; its removal finds nothing.
  if (!services_.files.existsNoFollow(appPath)) return std::nullopt;
  return trust_->judgeCopy(appPath, bundleIdentifier).distrust;
}

void PrsCleanerHelper::removeOnlyTheBundle(const std::string& appPath,
                                           const std::string& distrust) {
  writeLog(
      platform::format("CleanerHelper: Removing only the bundle of [%@]: %@", appPath, distrust));
  deleteAtPath(appPath);
}

std::optional<std::string> PrsCleanerHelper::trackOfCopy(const std::string& appPath,
                                                         std::string_view bundleIdentifier) {
  if (bundleIdentifier != cleaner::kEditorBundleIdentifier) return perusaTrackOf(appPath);
  const auto bundle = platform::Bundle::open(copyFiles(), appPath);
  if (!bundle) return std::nullopt;
  return EditorTrackOf(
      bundle->infoString(kTrackNameKey),
      rTool->getMajorVersionFrom(bundle->infoString("CFBundleVersion").value_or("")));
}

std::optional<std::string> PrsCleanerHelper::reasonNotToRunTheRemoverToolOf(
    const std::string& appPath) {
  const std::optional<std::string> track = trackOfCopy(appPath, cleaner::kEditorBundleIdentifier);
  if (const auto keeper = track && staying_
                              ? staying_->ofTrack(cleaner::kEditorBundleIdentifier, *track)
                              : std::nullopt)
    return platform::format("[%@] of its track stays, whose items the tool would remove", *keeper);
  // What the tool is given could be swapped in after the copy was judged.
  if (trust_ && services_.files.existsNoFollow(appPath)) {
    const FolderJudgment& judgment = trust_->judgeCopy(appPath, cleaner::kEditorBundleIdentifier);
    if (judgment.standardUserCanChange)
      return platform::format(
          "%@ can be changed by a user who is neither root nor an administrator",
          *judgment.standardUserCanChange);
  }
  return std::nullopt;
}
