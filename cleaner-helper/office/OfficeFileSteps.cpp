#include "cleaner-helper/office/OfficeFileSteps.h"

#include "cleaner-helper/office/OfficeConsoleUser.h"
#include "cleaner-helper/primitives/RemovePath.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "platform/system_log.h"

namespace {

constexpr std::string_view kBackupExtension = "tmp";

}  // namespace

platform::Status RemoveOfficeItem(platform::FileSystem& files, std::string_view path) {
  using Kind = PathRemovalOutcome::Kind;
  const PathRemovalOutcome outcome = RemovePath(files, path);
  if (outcome.kind == Kind::Removed) return platform::Status::success();
  if (outcome.kind == Kind::Missing)
    return platform::Error(platform::ErrorCode::NotFound, "remove", std::string(path),
                           platform::format("“%@” couldn’t be removed because it doesn’t exist.",
                                            platform::path::lastComponent(path)));
  if (outcome.kind == Kind::Protected)
    return platform::Error(platform::ErrorCode::Refused, "remove", std::string(path),
                           outcome.description());
  return *outcome.error;
}

bool RemoveIfPresent(const platform::Services& services, std::string_view path,
                     std::string_view removedFormat, std::string_view failedFormat) {
  const PathRemovalOutcome outcome = RemovePath(services.files, path);
  switch (outcome.kind) {
    case PathRemovalOutcome::Kind::Missing:
      return false;
    case PathRemovalOutcome::Kind::Removed:
      services.systemLog.writeFormat(removedFormat, path);
      return true;
    case PathRemovalOutcome::Kind::Protected:
    case PathRemovalOutcome::Kind::Failed:
      services.systemLog.writeFormat(failedFormat, path, outcome.description());
      return true;
  }
  return true;
}

bool CopyKeepingBackup(const platform::Services& services, std::string_view source,
                       std::string_view destination, const CopyMessages& messages) {
  platform::FileSystem& files = services.files;
  platform::SystemLog& log = services.systemLog;
  const std::string backup = platform::path::appendingExtension(destination, kBackupExtension);

  log.writeFormat(messages.installPath, destination);
  if (files.exists(destination)) {
    if (auto moved = files.moveItem(destination, backup); !moved) {
      log.writeFormat(messages.backupFailed, destination, moved.error().localizedDescription());
      if (auto removed = RemoveOfficeItem(files, destination); !removed)
        log.writeFormat(messages.earlierNotRemoved, removed.error().localizedDescription());
    }
  }

  if (auto copied = files.copyItem(source, destination); !copied) {
    log.writeFormat(messages.copyFailed, source, destination,
                    copied.error().localizedDescription());
    if (files.exists(backup)) {
      if (auto restored = files.moveItem(backup, destination); !restored)
        log.writeFormat(messages.restoreFailed, destination,
                        restored.error().localizedDescription());
    }
    return false;
  }

  log.writeFormat(messages.copied, destination);
  if (files.exists(backup)) {
    if (auto removed = RemoveOfficeItem(files, backup); !removed)
      log.writeFormat(messages.backupNotRemoved, removed.error().localizedDescription());
  }
  return true;
}

void ReplaceWithBlank(const platform::Services& services, std::string_view installed,
                      const std::optional<std::string>& blank, const BlankMessages& messages) {
  platform::FileSystem& files = services.files;
  platform::SystemLog& log = services.systemLog;
  if (!files.exists(installed)) {
    if (messages.installedNotFound) log.writeFormat(*messages.installedNotFound, installed);
    return;
  }
  if (!blank) {
    log.writeFormat(
        "Unable to determine the track of the removed copy, not replacing the add-in at path [%@]",
        installed);
    return;
  }
  if (!files.exists(*blank)) {
    log.writeFormat(messages.blankNotFound, *blank);
    return;
  }
  platform::Status replaced = RemoveOfficeItem(files, installed);
  if (replaced) replaced = files.copyItem(*blank, installed);
  if (replaced)
    log.writeFormat(messages.replaced, installed);
  else
    log.writeFormat(messages.failed, *blank, installed, replaced.error().localizedDescription());
}

bool CopyIntoStartupFolder(const platform::Services& services, std::string_view addInPath,
                           std::string_view startupFolder, std::string_view noNameLine,
                           const CopyMessages& messages) {
  platform::SystemLog& log = services.systemLog;
  const std::string startup(startupFolder);
  if (!services.files.isDirectory(startup)) {
    if (auto made = CreateFoldersWithFolderPermissions(services.files, startup); !made) {
      log.writeFormat("Unable to create Startup dir at [%@], error=[%@]", startup,
                      made.error().localizedDescription());
      return false;
    }
  }
  const std::string addInName = platform::path::lastComponent(addInPath);
  if (addInName.empty() || addInName == "/") {
    log.write(noNameLine);
    return false;
  }
  return CopyKeepingBackup(services, addInPath,
                           platform::path::appendingComponent(startup, addInName), messages);
}
