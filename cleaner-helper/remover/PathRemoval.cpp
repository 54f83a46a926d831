// The remover's elementary steps: one path, a file list, the product folder,
// a user's preference key, package receipts, the volume, the product's own
// remover service. Each logs its outcome and returns normally.
#include <exception>

#include "cleaner-helper/primitives/PrivilegedService.h"
#include "cleaner-helper/primitives/ProtectedPaths.h"
#include "cleaner-helper/primitives/RemovePath.h"
#include "cleaner-helper/remover/TFRemoverTool.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system_log.h"
#include "platform/workspace.h"
#include "protocol/FileList.h"

namespace {

namespace files = platform::files;
namespace path = platform::path;
using namespace uninstall_log;

constexpr std::string_view kTrackedListName = "FileList_QKX.txt";
constexpr std::string_view kRemoverServiceLabel = "com.korvath.Quillar.RemoverTool";

std::optional<std::string> knownTrack() {
  if (!currentTrackName || currentTrackName->empty()) return std::nullopt;
  return currentTrackName;
}

void logLaunchFailure(platform::SystemLog& systemLog, std::string_view tool,
                      const platform::Error& error) {
  systemLog.writeFormat("Could not start %@: %@", tool, error.localizedDescription());
}

}  // namespace

void TFRemoverTool::deleteAtPath(const std::string& path) {
  const PathRemovalOutcome outcome = RemovePath(services_.files, path);
  switch (outcome.kind) {
    case PathRemovalOutcome::Kind::Missing:
      return logStatus(kFileMissing, path);
    case PathRemovalOutcome::Kind::Removed:
      return logStatus(kRemoved, path);
    case PathRemovalOutcome::Kind::Protected:
    case PathRemovalOutcome::Kind::Failed:
      return logFormat(kRemovalErrorLine, localizedStatus(kErrorRemovingFile), path,
                       localizedStatus(kError), outcome.description());
  }
}

void TFRemoverTool::listToDelete(const std::string& listPath) {
  const auto text = cleanerFiles().readText(listPath, kMaximumFileListSize);
  if (!text) {
    logFormat(kUnreadableListLine, listPath, text.error().localizedDescription());
    return;
  }
  const bool tracked = path::lastComponent(listPath) == kTrackedListName;
  for (std::string entry : FileListEntries(*text)) {
    if (tracked && entry.find(kTrackNamePlaceholder) != std::string::npos) {
      const auto track = knownTrack();
      if (!track) {
        logFormat(kNoTrackLine, entry);
        continue;
      }
      entry = ReplacingTrackName(entry, *track);
    }
    const bool absolute = entry.front() == '/' || entry.front() == '~';
    // Outside the copy's folder the list names what the track's copies share.
    if (absolute && trackKeptBy_) continue;
    deleteAtPath(absolute ? entry : path::appendingComponent(theAppParentPath, entry));
  }
}

void TFRemoverTool::deleteParentFolder(const std::string& folder) {
  if (IsProtectedPath(folder)) {
    logFormat(kRemovalErrorLine, localizedStatus(kErrorRemovingFile), folder,
              localizedStatus(kError), kProtectedPathDescription);
    return;
  }
  if (!services_.files.exists(folder)) {
    logStatus(kFileMissing, folder);
    return;
  }
  // The item itself: a link to a folder is not the product folder. An item
  // that cannot be looked at (a user's link on the way, refused to root) is
  // a failure, not a non-folder.
  const auto item = services_.files.attributes(folder);
  if (!item) {
    logStatus(kErrorRemovingFile, folder);
    return;
  }
  if (item->type != files::FileType::Directory) {
    logStatus(kMissingDirectory, folder);
    return;
  }
  const auto entries = services_.files.listDirectory(folder);
  if (!entries || !entries->empty()) {
    logStatus(kErrorRemovingFile, folder);
    return;
  }
  logStatus(services_.files.removeItem(folder) ? kRemoved : kErrorRemovingFile, folder);
}

void TFRemoverTool::removeStrayItemsFromFolder(const std::string& folder) {
  try {
    const auto item = services_.files.attributes(folder);
    if (!item || item->type != files::FileType::Directory) return;
    if (!services_.workspace.clearFolderIcon(folder)) logFormat(kIconNotClearedLine, folder);

    const std::string finderFile = path::appendingComponent(folder, ".DS_Store");
    const auto productFolder = QuillarProductFolderName(knownTrack());
    if (!productFolder) {
      logFormat(kNoTrackLine, finderFile);
      return;
    }
    if (!folder.ends_with(*productFolder)) return;
    if (services_.files.existsNoFollow(finderFile) && !services_.files.removeItem(finderFile))
      logFormat(kDSStoreNotRemovedLine, folder);
  } catch (const std::exception& exception) {
    logFormat(kExceptionLine, exception.what());
  }
}

void TFRemoverTool::deleteApplicationPreferencesHiveFromPlist(const std::string& plistPath) {
  if (!services_.files.exists(plistPath)) {
    logStatus(kFileMissing, plistPath);
    return;
  }
  const auto item = services_.files.attributes(plistPath);
  if (!item) {
    logFormat(kProcessingErrorLine, localizedStatus(kError), plistPath,
              item.error().localizedDescription());
    return;
  }
  // "defaults" would follow a link; root never edits what a user points at.
  if (item->type != files::FileType::Regular) {
    logFormat(kProcessingErrorLine, localizedStatus(kError), plistPath, "it is not a regular file");
    return;
  }
  // Nor what a hard link makes of another file.
  if (item->linkCount != 1) {
    logFormat(kProcessingErrorLine, localizedStatus(kError), plistPath,
              "it is a hard link to a file kept elsewhere");
    return;
  }
  const auto track = knownTrack();
  if (!track) {
    logFormat(kNoTrackLine, plistPath);
    return;
  }
  const auto started =
      preferenceEdits_.launch(plistPath, "/usr/bin/sudo",
                              {"-u", item->ownerName, "/usr/bin/defaults", "delete",
                               path::deletingExtension(plistPath), *track});
  if (!started) logLaunchFailure(services_.systemLog, "/usr/bin/sudo", started.error());
}

void TFRemoverTool::forgetPkgId(const std::string& pattern) {
  const auto finished =
      services_.processes.run("/usr/sbin/pkgutil", {"--regexp", "--forget", pattern});
  if (!finished) logLaunchFailure(services_.systemLog, "/usr/sbin/pkgutil", finished.error());
}

void TFRemoverTool::removePrivilegedHelperFromLaunchd() {
  const PrivilegedServiceRemoval removal =
      RemovePrivilegedService(services_.files, kRemoverServiceLabel);
  if (!removal.launchdPlist) writeToLog(kLaunchdPlistNotRemovedLine);
  if (!removal.executable) writeToLog(kHelperNotRemovedLine);
}
