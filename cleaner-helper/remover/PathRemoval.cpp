#include "cleaner-helper/remover/PathRemoval.h"

#include <exception>

#include "cleaner-helper/primitives/PrivilegedService.h"
#include "cleaner-helper/primitives/ProtectedPaths.h"
#include "cleaner-helper/primitives/RemovePath.h"
#include "cleaner-helper/remover/UninstallLogLines.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/string_format.h"
#include "platform/system_log.h"
#include "platform/workspace.h"
#include "products/ProductRegistry.h"
#include "protocol/FileList.h"

namespace {

namespace files = platform::files;
namespace path = platform::path;
using namespace uninstall_log;

constexpr std::string_view kRemoverServiceLabel = "com.korvath.Quillar.RemoverTool";

void logLaunchFailure(platform::SystemLog& systemLog, std::string_view tool,
                      const platform::Error& error) {
  systemLog.writeFormat("Could not start %@: %@", tool, error.localizedDescription());
}

}  // namespace

std::optional<std::string> QuillarProductFolderName(const std::optional<std::string>& track) {
  if (!track || track->empty()) return std::nullopt;
  if (*track == "11") return std::string("Korvath Quillar XI Pro");
  return platform::format("Korvath Quillar %@", *track);
}

void DeleteAtPath(RemovalContext& context, const std::string& path) {
  UninstallLog& log = context.log();
  const PathRemovalOutcome outcome = RemovePath(context.services().files, path);
  switch (outcome.kind) {
    case PathRemovalOutcome::Kind::Missing:
      return log.writeStatus(kFileMissing, path);
    case PathRemovalOutcome::Kind::Removed:
      return log.writeStatus(kRemoved, path);
    case PathRemovalOutcome::Kind::Protected:
    case PathRemovalOutcome::Kind::Failed:
      return log.writeRemovalError(path, outcome.description());
  }
}

void DestroyWithWorkspace(RemovalContext& context, const std::string& item) {
  if (IsProtectedPath(item))
    return context.log().writeRemovalError(item, kProtectedPathDescription);
  context.log().writeStatus(
      context.services().workspace.destroyFile(item) ? kRemoved : kErrorRemovingFile, item);
}

void ListToDelete(RemovalContext& context, const std::string& listPath) {
  UninstallLog& log = context.log();
  const auto text = context.cleanerFiles().readText(listPath, kMaximumFileListSize);
  if (!text) {
    log.writeFormat(kUnreadableListLine, listPath, text.error().localizedDescription());
    return;
  }
  const bool tracked = path::lastComponent(listPath) == products::kQuillar.fileLists[0];
  for (std::string entry : FileListEntries(*text)) {
    if (tracked && entry.find(kTrackNamePlaceholder) != std::string::npos) {
      const auto track = context.copy.knownTrack();
      if (!track) {
        log.writeFormat(kNoTrackLine, entry);
        continue;
      }
      entry = ReplacingTrackName(entry, *track);
    }
    const bool absolute = entry.front() == '/' || entry.front() == '~';
    // Outside the copy's folder the list names what the track's copies share.
    if (absolute && context.copy.trackKeptBy) continue;
    DeleteAtPath(context, absolute
                              ? entry
                              : path::appendingComponent(context.copy.target.parentPath, entry));
  }
}

void DeleteParentFolder(RemovalContext& context, const std::string& folder) {
  UninstallLog& log = context.log();
  platform::FileSystem& machineFiles = context.services().files;
  if (IsProtectedPath(folder)) return log.writeRemovalError(folder, kProtectedPathDescription);
  if (!machineFiles.exists(folder)) {
    log.writeStatus(kFileMissing, folder);
    return;
  }
  // The item itself: a link to a folder is not the product folder. An item
  // that cannot be looked at (a user's link on the way, refused to root) is
  // a failure, not a non-folder.
  const auto item = machineFiles.attributes(folder);
  if (!item) {
    log.writeStatus(kErrorRemovingFile, folder);
    return;
  }
  if (item->type != files::FileType::Directory) {
    log.writeStatus(kMissingDirectory, folder);
    return;
  }
  const auto entries = machineFiles.listDirectory(folder);
  if (!entries || !entries->empty()) {
    log.writeStatus(kErrorRemovingFile, folder);
    return;
  }
  log.writeStatus(machineFiles.removeItem(folder) ? kRemoved : kErrorRemovingFile, folder);
}

void RemoveStrayItemsFromFolder(RemovalContext& context, const std::string& folder) {
  UninstallLog& log = context.log();
  const platform::Services& services = context.services();
  try {
    const auto item = services.files.attributes(folder);
    if (!item || item->type != files::FileType::Directory) return;
    if (!services.workspace.clearFolderIcon(folder)) log.writeFormat(kIconNotClearedLine, folder);

    const std::string finderFile = path::appendingComponent(folder, ".DS_Store");
    const auto productFolder = QuillarProductFolderName(context.copy.knownTrack());
    if (!productFolder) {
      log.writeFormat(kNoTrackLine, finderFile);
      return;
    }
    if (!folder.ends_with(*productFolder)) return;
    if (services.files.existsNoFollow(finderFile) && !services.files.removeItem(finderFile))
      log.writeFormat(kDSStoreNotRemovedLine, folder);
  } catch (const std::exception& exception) {
    log.writeFormat(kExceptionLine, exception.what());
  }
}

void DeleteApplicationPreferencesHiveFromPlist(RemovalContext& context,
                                               const std::string& plistPath) {
  UninstallLog& log = context.log();
  const platform::Services& services = context.services();
  if (!services.files.exists(plistPath)) {
    log.writeStatus(kFileMissing, plistPath);
    return;
  }
  const auto item = services.files.attributes(plistPath);
  if (!item) {
    log.writeFormat(kProcessingErrorLine, log.localizedStatus(kError), plistPath,
                    item.error().localizedDescription());
    return;
  }
  // "defaults" would follow a link; root never edits what a user points at.
  if (item->type != files::FileType::Regular) {
    log.writeFormat(kProcessingErrorLine, log.localizedStatus(kError), plistPath,
                    "it is not a regular file");
    return;
  }
  // Nor what a hard link makes of another file.
  if (item->linkCount != 1) {
    log.writeFormat(kProcessingErrorLine, log.localizedStatus(kError), plistPath,
                    "it is a hard link to a file kept elsewhere");
    return;
  }
  const auto track = context.copy.knownTrack();
  if (!track) {
    log.writeFormat(kNoTrackLine, plistPath);
    return;
  }
  const auto started =
      context.preferenceEdits().launch(plistPath, "/usr/bin/sudo",
                                       {"-u", item->ownerName, "/usr/bin/defaults", "delete",
                                        path::deletingExtension(plistPath), *track});
  if (!started) logLaunchFailure(services.systemLog, "/usr/bin/sudo", started.error());
}

void ForgetPkgId(RemovalContext& context, const std::string& pattern) {
  const platform::Services& services = context.services();
  const auto finished =
      services.processes.run("/usr/sbin/pkgutil", {"--regexp", "--forget", pattern});
  if (!finished) logLaunchFailure(services.systemLog, "/usr/sbin/pkgutil", finished.error());
}

void RemoveRemoverService(RemovalContext& context) {
  const PrivilegedServiceRemoval removal =
      RemovePrivilegedService(context.services().files, kRemoverServiceLabel);
  if (!removal.launchdPlist) context.log().write(kLaunchdPlistNotRemovedLine);
  if (!removal.executable) context.log().write(kHelperNotRemovedLine);
}
