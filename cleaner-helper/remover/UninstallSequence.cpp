// The complete removal of one editor copy: every step runs whatever the
// steps before it did, and logs its own outcome.
#include <optional>
#include <string>

#include "Installers/Common/src/InstallerUtils.h"
#include "cleaner-helper/office/OfficeAddInPayload.h"
#include "cleaner-helper/primitives/ProtectedPaths.h"
#include "cleaner-helper/remover/EditorTrack.h"
#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/remover/TFRemoverTool.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/string_format.h"
#include "platform/system_log.h"
#include "platform/workspace.h"
#include "protocol/EditorInstallation.h"
#include "protocol/MakersCode.h"

namespace {

using namespace uninstall_log;
namespace path = platform::path;

constexpr std::string_view kVersion11Track = "11";
constexpr std::string_view kVersion11FileList = "Contents/Resources/FileList_Q11.txt";
constexpr std::string_view kFileList = "Contents/Resources/FileList_QKX.txt";
constexpr std::string_view kUsersFolder = "/Users";

constexpr std::string_view kNoTrackNameLine =
    "No track name for %s: the steps that need one are skipped.\n";
constexpr std::string_view kUnplainTrackNameLine =
    "The track name [%s] of %s is not a plain name: the steps that need one are skipped.\n";
constexpr std::string_view kUnlistedUsersLine =
    "Could not list the users in %s: %s; their preferences are left.\n";
constexpr std::string_view kUnlistedSupportFoldersLine =
    "Could not list the users in %s: %s; their support folders of the track are left.\n";
constexpr std::string_view kTrackItemsStayLine =
    "Another copy of track %s stays: the track's add-in payload and support folders stay with "
    "it.\n";
constexpr std::string_view kUpdaterMissingLine = "Not able to find UPD uninstaller at path [%s] \n";
constexpr std::string_view kUpdaterRefusedLine = "Not running UPD uninstaller at path [%s]: %s \n";
constexpr std::string_view kUpdaterFailedLine = "Could not run UPD uninstaller at path [%s]: %s \n";
constexpr std::string_view kUpdaterCrashedLine =
    "UPD uninstaller at path [%s] ended by signal %d \n";
constexpr std::string_view kUpdaterTimedOutLine =
    "UPD uninstaller at path [%s] did not end within %d seconds and was ended \n";
// What another copy keeps: the track's receipts, keys and listed items, the
// updater and the remover service.
constexpr std::string_view kTrackKeptLine = "Kept what the track [%s] shares: [%s] stays.\n";
constexpr std::string_view kUpdaterKeptLine = "Kept the updater: [%s] stays.\n";
constexpr std::string_view kRemoverServiceKeptLine =
    "Kept the editor's remover service: [%s] stays.\n";
constexpr std::string_view kUpdaterCutShortLine =
    "UPD uninstaller at path [%s] was cut short: the run's %d seconds were up \n";

bool isCurrentTrack(std::string_view track) { return currentTrackName == track; }

}  // namespace

void TFRemoverTool::uninstallQuillar(const std::string& appPath, const std::string& cleanerPath) {
  createTemporaryLogFile();
  setAppPath(appPath);
  setUninstallerAppBundle(cleanerPath);
  const std::optional<platform::Bundle> copy =
      platform::Bundle::open(trustedServices().files, appPath);
  takeTrackOf(copy);
  trackKeptBy_ = copyKeepingTheTrack();
  if (trackKeptBy_) logFormat(kTrackKeptLine, *currentTrackName, *trackKeptBy_);

  removeProductInstallerLogs(copy ? copy->bundleIdentifier() : std::nullopt);
  const cleaner::EditorBundleKind kind = bundleKind();
  if (!trackKeptBy_) {
    forgetPackages(kind);
    deleteUserPreferences();
  }
  uninstallKAM();
  deleteBrowserPlugins();
  if ((isCurrentTrack("Beta") || isCurrentTrack("Trunk")) &&
      !isAnotherValidProductInstalledForBetaChromeExtension()) {
    copyProdExtensionJson();
    deleteBetaChromeExtensionComponents();
  }
  if (!isAnotherValidProductInstalledForChromeExtension()) deleteChromeExtensionComponents();
  if (cleaner::OwnsPrintComponents(kind)) {
    deletePrintComponents();
    deletePageSmithWordAddInForOffice2016();
    deletePageSmithWordAddInForOffice2011("/../Office/Startup/Word/linkCreation.dotm");
    deletePageSmithPowerpointAddInForOffice2016();
    deletePageSmithExcelAddInForOffice2016();
    // With the add-ins in place: the hand-over puts the framework of the
    // copy that stays there, and copies it only where none is.
    deleteAtPath(std::string(kAddInFrameworkPath));
  }
  // The file lists name what a copy leaves beside its application, not the
  // application itself; without it the product folder can become empty.
  deleteAtPath(theAppPath);
  deleteTrackItems();
  listToDelete(path::appendingComponent(
      cleanerPath, isCurrentTrack(kVersion11Track) ? kVersion11FileList : kFileList));
  removeStrayItemsFromFolder(theAppParentPath);
  if (const auto editor = staying_ ? staying_->ofTheEditor() : std::nullopt)
    logFormat(kRemoverServiceKeptLine, *editor);
  else
    removePrivilegedHelperFromLaunchd();
  deleteProductFolder();
  if (!isCurrentTrack(kVersion11Track)) {
    if (const auto served = staying_ ? staying_->servedByTheUpdater() : std::nullopt)
      logFormat(kUpdaterKeptLine, *served);
    else
      runUpdaterUninstaller();
  }
  trackKeptBy_.reset();
  closeTemporaryLogFile();
}

void TFRemoverTool::takeTrackOf(const std::optional<platform::Bundle>& copy) {
  const auto version = copy ? copy->infoString("CFBundleVersion") : std::nullopt;
  const auto trackName = copy ? copy->infoString("TrackName") : std::nullopt;
  currentTrackName = EditorTrackOf(trackName, getMajorVersionFrom(version.value_or("")));
  if (currentTrackName) return;
  if (trackName)
    logFormat(kUnplainTrackNameLine, *trackName, theAppPath);
  else
    logFormat(kNoTrackNameLine, theAppPath);
}

// Each log is removed, and only one that is still there afterwards is handed
// to the workspace: a second attempt on a removed item would only log a
// failure that did not happen.
void TFRemoverTool::removeProductInstallerLogs(const std::optional<std::string>& bundleIdentifier) {
  std::vector<std::string> logs;
  if (bundleIdentifier && IsPlainName(*bundleIdentifier))
    logs.push_back(cleaner::ProductInstallerLogPath(*bundleIdentifier));
  logs.push_back(cleaner::ProductInstallerLogPath(cleaner::kRefinexBundleIdentifier));
  for (const std::string& log : logs) {
    if (!services_.files.existsNoFollow(log)) continue;
    deleteAtPath(log);
    if (services_.files.existsNoFollow(log)) destroyWithWorkspace(log);
  }
}

cleaner::EditorBundleKind TFRemoverTool::bundleKind() {
  const cleaner::EditorBundleKind kind{
      InstallerUils::IsBundleSCABundle(trustedServices(), theAppPath),
      InstallerUils::IsSCAClientApp(services_, currentTrackName),
      InstallerUils::IsSCAClientQuilMode(services_, currentTrackName)};
  services_.systemLog.write(kind.unified
                                ? "Application being uninstalled is a Unified bundle."
                                : "Application being uninstalled is not a Unified bundle.");
  return kind;
}

void TFRemoverTool::forgetPackages(const cleaner::EditorBundleKind& kind) {
  const std::string volume = obtainVolume();
  for (const cleaner::EditorPackage& package : cleaner::kEditorPackages) {
    if (!cleaner::InstallsPackagesOf(package.kind, kind)) continue;
    if (!currentTrackName) {
      logFormat(kNoTrackLine, cleaner::EditorPackagePattern(package, cleaner::kBranchPlaceholder));
      continue;
    }
    const std::string pattern = cleaner::EditorPackagePattern(package, *currentTrackName);
    if (!package.onCopyVolume) {
      forgetPkgId(pattern);
      continue;
    }
    const auto finished = services_.processes.run(
        "/usr/sbin/pkgutil", {"--regexp", "--forget", pattern, "--volume", volume});
    if (!finished) {
      services_.systemLog.writeFormat("Could not start %@: %@", "/usr/sbin/pkgutil",
                                      finished.error().localizedDescription());
    }
  }
}

void TFRemoverTool::deleteUserPreferences() {
  const auto users = services_.files.listDirectory(kUsersFolder);
  if (!users) return logFormat(kUnlistedUsersLine, kUsersFolder, users.error().localizedDescription());
  for (const std::string& user : *users) {
    deleteApplicationPreferencesHiveFromPlist(platform::replacingOccurrences(
        cleaner::kUserPreferencesTemplate, cleaner::kUserNamePlaceholder, user));
  }
}

// What the track's copies share beside the file list's items: the Office
// add-ins' payload and each user's support folder. They go with the last
// copy of the track; the copy that stays keeps them.
void TFRemoverTool::deleteTrackItems() {
  if (!currentTrackName) return logFormat(kNoTrackLine, kAddInPayloadRoot);
  if (isAnotherEditorCopyOfTrackInstalled())
    return logFormat(kTrackItemsStayLine, *currentTrackName);
  deleteAtPath(platform::format(kAddInPayloadFolderFormat, *currentTrackName));
  const auto users = services_.files.listDirectory(kUsersFolder);
  if (!users) {
    return logFormat(kUnlistedSupportFoldersLine, kUsersFolder,
                     users.error().localizedDescription());
  }
  for (const std::string& user : *users)
    deleteAtPath(cleaner::UserSupportFolderOfTrack(user, *currentTrackName));
}

void TFRemoverTool::deleteProductFolder() {
  const auto folderName = QuillarProductFolderName(currentTrackName);
  if (!folderName) return logFormat(kNoTrackLine, theAppParentPath);
  if (theAppParentPath.ends_with(*folderName)) deleteParentFolder(theAppParentPath);
}

void TFRemoverTool::runUpdaterUninstaller() {
  const std::string uninstaller(cleaner::kUpdaterUninstallerPath);
  if (!services_.files.exists(uninstaller) || services_.files.isDirectory(uninstaller))
    return logFormat(kUpdaterMissingLine, uninstaller);
  // Its exit status says nothing the removal relies on; a crash is worth a
  // line.
  const MakersProgramRun run = RunMakersProgram(
      services_, uninstaller, {}, UpdaterUninstallerRequirement(), kUpdaterUninstallerTimeLimit,
      runDeadline_);
  switch (run.outcome) {
    case MakersProgramRun::Outcome::Ended:
      if (run.termination.reason != platform::TerminationReason::UncaughtSignal) return;
      return logFormat(kUpdaterCrashedLine, uninstaller, run.termination.status);
    case MakersProgramRun::Outcome::Refused:
      return logFormat(kUpdaterRefusedLine, uninstaller, run.description);
    case MakersProgramRun::Outcome::Failed:
      return logFormat(kUpdaterFailedLine, uninstaller, run.description);
    case MakersProgramRun::Outcome::TimedOut:
      return logFormat(kUpdaterTimedOutLine, uninstaller, kUpdaterUninstallerTimeLimit.count());
    case MakersProgramRun::Outcome::CutShort:
      return logFormat(kUpdaterCutShortLine, uninstaller, kServedRunTimeLimit.count());
  }
}

void TFRemoverTool::destroyWithWorkspace(const std::string& item) {
  if (IsProtectedPath(item)) {
    return logFormat(kRemovalErrorLine, localizedStatus(kErrorRemovingFile), item,
                     localizedStatus(kError), kProtectedPathDescription);
  }
  logStatus(services_.workspace.destroyFile(item) ? kRemoved : kErrorRemovingFile, item);
}
