/*
 * Removes one editor copy by running a fixed table of steps over a shared RemovalContext.
 * UninstallQuillar opens the log, records the two paths and calls the steps in turn; they pass
 * facts to one another through context.copy, where takeTheCopy stores the track, the bundle
 * identifier and the copy that keeps the track, and takeTheBundleKind the kind. Both read the
 * bundle, so they have to run before deleteTheApplication takes it away. Steps return nothing: one
 * that lacks a track, or finds that another copy still needs its items, leaves them and the
 * sequence goes on.
 */
#include "cleaner-helper/remover/UninstallSequence.h"

#include <optional>
#include <string>
#include <vector>

#include "Installers/Common/src/InstallerUtils.h"
#include "cleaner-helper/office/OfficeAddInPayload.h"
#include "cleaner-helper/office/OfficeAddInRemoval.h"
#include "cleaner-helper/remover/ApplicationManager.h"
#include "cleaner-helper/remover/EditorTrack.h"
#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/remover/PathRemoval.h"
#include "cleaner-helper/remover/ProductDetection.h"
#include "cleaner-helper/remover/SharedComponents.h"
#include "cleaner-helper/remover/UninstallLogLines.h"
#include "platform/bundle.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/string_format.h"
#include "platform/system_log.h"
#include "products/ProductRegistry.h"
#include "protocol/EditorInstallation.h"
#include "protocol/FileList.h"
#include "protocol/MakersCode.h"

namespace {

using namespace uninstall_log;
namespace path = platform::path;

// Compared with the copy's track in two places: it selects the second file list and skips the
// updater step.
constexpr std::string_view kVersion11Track = "11";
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
// Filled with the limit of the whole run, whereas the timed-out line above gives the updater
// uninstaller's own limit.
constexpr std::string_view kUpdaterCutShortLine =
    "UPD uninstaller at path [%s] was cut short: the run's %d seconds were up \n";

// The track the copy's bundle gives, and the copy that keeps what the track
// shares; without a track the steps that need one say so.
void takeTheCopy(RemovalContext& context) {
  CopyBeingRemoved& copy = context.copy;
  // A bundle that cannot be opened does not end the removal: the identifier, version and track
  // name are then all empty, and the steps go on with what the paths alone allow.
  const auto bundle = platform::Bundle::open(context.trustedServices().files, copy.target.appPath);
  copy.bundleIdentifier = bundle ? bundle->bundleIdentifier() : std::nullopt;
  const auto version = bundle ? bundle->infoString("CFBundleVersion") : std::nullopt;
  const auto trackName = bundle ? bundle->infoString("TrackName") : std::nullopt;
  copy.track = EditorTrackOf(trackName, GetMajorVersionFrom(version.value_or("")));
  if (!copy.track) {
    // Tells two cases apart: the bundle has a TrackName that was not accepted, or it has none at
    // all.
    if (trackName)
      context.log().writeFormat(kUnplainTrackNameLine, *trackName, copy.target.appPath);
    else
      context.log().writeFormat(kNoTrackNameLine, copy.target.appPath);
  }
  // The track is stored first, since this call has no parameter through which to pass it.
  copy.trackKeptBy = context.stayingCopyOfTheTrack();
  // Dereferencing the track here relies on a keeper being found only for a copy that has a track.
  if (copy.trackKeptBy) context.log().writeFormat(kTrackKeptLine, *copy.track, *copy.trackKeptBy);
}

// Each log is removed, and only one that is still there afterwards is handed
// to the workspace: a second attempt on a removed item would only log a
// failure that did not happen.
void removeProductInstallerLogs(RemovalContext& context) {
  const std::optional<std::string>& bundleIdentifier = context.copy.bundleIdentifier;
  platform::FileSystem& files = context.services().files;
  std::vector<std::string> logs;
  // The identifier is read from the bundle being removed and becomes part of a path to delete, so
  // it is used only when it is a plain name.
  if (bundleIdentifier && IsPlainName(*bundleIdentifier))
    logs.push_back(cleaner::ProductInstallerLogPath(*bundleIdentifier));
  // Added whatever the copy's own identifier is, so the list holds one or two paths. Should both
  // be the same, the second round finds the log gone and skips it.
  logs.push_back(cleaner::ProductInstallerLogPath(cleaner::kRefinexBundleIdentifier));
  for (const std::string& log : logs) {
    // Links are not followed, so a link whose target is gone still counts as an entry to remove.
    if (!files.existsNoFollow(log)) continue;
    DeleteAtPath(context, log);
    if (files.existsNoFollow(log)) DestroyWithWorkspace(context, log);
  }
}

void takeTheBundleKind(RemovalContext& context) {
  const platform::Services& services = context.services();
  const std::optional<std::string>& track = context.copy.track;
  cleaner::EditorBundleKind& kind = context.copy.kind;
  // The three answers fill the fields of EditorBundleKind by position, so their order here must
  // match the order of the fields. The first is asked of the bundle on disk, the other two of the
  // track.
  kind = {InstallerUils::IsBundleSCABundle(context.trustedServices(), context.copy.target.appPath),
          InstallerUils::IsSCAClientApp(services, track),
          InstallerUils::IsSCAClientQuilMode(services, track)};
  services.systemLog.write(kind.unified ? "Application being uninstalled is a Unified bundle."
                                        : "Application being uninstalled is not a Unified bundle.");
}

// Drops the installer receipts of the packages that a copy of this kind installs. It needs both
// the kind and the track, and so has to come after takeTheBundleKind.
void forgetPackages(RemovalContext& context) {
  const CopyBeingRemoved& copy = context.copy;
  const platform::Services& services = context.services();
  const std::string volume = copy.target.volume();
  for (const cleaner::EditorPackage& package : cleaner::kEditorPackages) {
    if (!cleaner::InstallsPackagesOf(package.kind, copy.kind)) continue;
    // Tested inside the loop and after the kind, so that the log names each package that would
    // have applied, with the placeholder where the track would stand.
    if (!copy.track) {
      context.log().writeFormat(
          kNoTrackLine, cleaner::EditorPackagePattern(package, cleaner::kBranchPlaceholder));
      continue;
    }
    const std::string pattern = cleaner::EditorPackagePattern(package, *copy.track);
    // Receipts are kept per volume. Packages that are not on the copy's volume go through
    // ForgetPkgId; the others need pkgutil to be told the volume, as it would otherwise work on
    // the startup volume.
    if (!package.onCopyVolume) {
      ForgetPkgId(context, pattern);
      continue;
    }
    // With --regexp the pattern is matched against package identifiers, so one run can forget
    // several receipts.
    const auto finished = services.processes.run(
        "/usr/sbin/pkgutil", {"--regexp", "--forget", pattern, "--volume", volume});
    // Goes to the system log, not the uninstall log. The exit status of a pkgutil that did run is
    // not looked at, so a pattern that matches no receipt leaves no line.
    if (!finished) {
      services.systemLog.writeFormat("Could not start %@: %@", "/usr/sbin/pkgutil",
                                     finished.error().localizedDescription());
    }
  }
}

// Takes each entry name in the users folder as a user name and puts it into the preferences path
// in place of the placeholder. Entries are not filtered, so a folder such as Shared is tried as
// well.
void deleteUserPreferences(RemovalContext& context) {
  const auto users = context.services().files.listDirectory(kUsersFolder);
  if (!users) {
    // writeFormat returns void, so this logs and leaves the step in one statement; later steps use
    // the same form.
    return context.log().writeFormat(kUnlistedUsersLine, kUsersFolder,
                                     users.error().localizedDescription());
  }
  for (const std::string& user : *users) {
    DeleteApplicationPreferencesHiveFromPlist(
        context, platform::replacingOccurrences(cleaner::kUserPreferencesTemplate,
                                                cleaner::kUserNamePlaceholder, user));
  }
}

// The receipts and every person's key of the track, which a copy that
// keeps the track keeps.
void forgetTheTrack(RemovalContext& context) {
  // Silent, because takeTheCopy has already logged which copy keeps the track.
  if (context.copy.trackKeptBy) return;
  forgetPackages(context);
  deleteUserPreferences(context);
}

void deleteBrowserPlugins(RemovalContext& context) { DeleteBrowserPlugins(context); }

// Applies to the Beta and Trunk tracks only, and does nothing while another valid product still
// uses the beta extension. The production JSON is copied before the beta components are deleted.
void deleteBetaChromeExtension(RemovalContext& context) {
  if (!context.copy.isOfTrack("Beta") && !context.copy.isOfTrack("Trunk")) return;
  if (IsAnotherValidProductInstalledForBetaChromeExtension(context)) return;
  CopyProdExtensionJson(context.services());
  DeleteBetaChromeExtensionComponents(context.services());
}

// Unlike the beta step this has no condition on the track: another valid product that uses the
// extension is the one thing that holds it back.
void deleteChromeExtension(RemovalContext& context) {
  if (!IsAnotherValidProductInstalledForChromeExtension(context))
    DeleteChromeExtensionComponents(context.services());
}

void deletePrintComponentsAndOfficeAddIns(RemovalContext& context) {
  // The kind decides for all three removals below: a copy that does not own the print components
  // leaves the Office add-ins and their framework too.
  if (!cleaner::OwnsPrintComponents(context.copy.kind)) return;
  DeletePrintComponents(context);
  RemoveOfficeAddIns(context.services(), context.copy.track);
  // With the add-ins in place: the hand-over puts the framework of the
  // copy that stays there, and copies it only where none is.
  DeleteAtPath(context, std::string(kAddInFrameworkPath));
}

// The file lists name what a copy leaves beside its application, not the
// application itself; without it the product folder can become empty.
void deleteTheApplication(RemovalContext& context) {
  // From here on nothing can be read from the bundle; later steps use the values stored in
  // context.copy.
  DeleteAtPath(context, context.copy.target.appPath);
}

// What the track's copies share beside the file list's items: the Office
// add-ins' payload and each user's support folder. They go with the last
// copy of the track; the copy that stays keeps them.
void deleteTrackItems(RemovalContext& context) {
  const std::optional<std::string>& track = context.copy.track;
  UninstallLog& log = context.log();
  // Neither the payload folder nor the support folders can be named without a track; the payload's
  // root stands for them in the log line.
  if (!track) return log.writeFormat(kNoTrackLine, kAddInPayloadRoot);
  // A separate question from trackKeptBy, which guards the receipts and preferences; this answer
  // alone decides about the payload and support folders.
  if (IsAnotherEditorCopyOfTrackInstalled(context))
    return log.writeFormat(kTrackItemsStayLine, *track);
  DeleteAtPath(context, platform::format(kAddInPayloadFolderFormat, *track));
  // The payload is already deleted at this point, so a users folder that cannot be listed costs
  // only the support folders.
  const auto users = context.services().files.listDirectory(kUsersFolder);
  if (!users) {
    return log.writeFormat(kUnlistedSupportFoldersLine, kUsersFolder,
                           users.error().localizedDescription());
  }
  for (const std::string& user : *users)
    DeleteAtPath(context, cleaner::UserSupportFolderOfTrack(user, *track));
}

void deleteFileListItems(RemovalContext& context) {
  // The registry's first list is the tracked one, its second version 11's.
  const auto& lists = products::kQuillar.fileLists;
  // Index 1 is taken for track "11" and index 0 otherwise. The list is looked up under cleanerPath
  // rather than under the application, which is already deleted by now.
  ListToDelete(context, FileListInToolBundle(context.copy.cleanerPath,
                                             lists[context.copy.isOfTrack(kVersion11Track) ? 1 : 0]));
}

// Works on the folder that held the application, after the listed items are gone and before
// deleteProductFolder looks at the same folder.
void removeStrayItems(RemovalContext& context) {
  RemoveStrayItemsFromFolder(context, context.copy.target.parentPath);
}

void removeRemoverService(RemovalContext& context) {
  // A null result is treated like no staying copy: nothing holds the service back and it is
  // removed.
  const StayingCopies* staying = context.staying();
  if (const auto editor = staying ? staying->ofTheEditor() : std::nullopt)
    context.log().writeFormat(kRemoverServiceKeptLine, *editor);
  else
    RemoveRemoverService(context);
}

void deleteProductFolder(RemovalContext& context) {
  const std::string& folder = context.copy.target.parentPath;
  const auto folderName = QuillarProductFolderName(context.copy.track);
  if (!folderName) return context.log().writeFormat(kNoTrackLine, folder);
  // The parent folder goes only when its path ends with the name expected for the track, so a copy
  // kept in a folder of another name leaves that folder in place.
  if (folder.ends_with(*folderName)) DeleteParentFolder(context, folder);
}

void runUpdaterUninstaller(RemovalContext& context) {
  UninstallLog& log = context.log();
  const platform::Services& services = context.services();
  const std::string uninstaller(cleaner::kUpdaterUninstallerPath);
  // A folder at this path is treated as a missing uninstaller, since it cannot be run.
  if (!services.files.exists(uninstaller) || services.files.isDirectory(uninstaller))
    return log.writeFormat(kUpdaterMissingLine, uninstaller);
  // Its exit status says nothing the removal relies on; a crash is worth a
  // line.
  const MakersProgramRun run =
      RunMakersProgram(services, uninstaller, {}, UpdaterUninstallerRequirement(),
                       kUpdaterUninstallerTimeLimit, context.runDeadline());
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when an outcome is added.
  switch (run.outcome) {
    case MakersProgramRun::Outcome::Ended:
      // An ordinary exit is silent whatever its status. After an uncaught signal the status holds
      // the signal's number: a segmentation fault gives 11 and is logged as "ended by signal 11".
      if (run.termination.reason != platform::TerminationReason::UncaughtSignal) return;
      return log.writeFormat(kUpdaterCrashedLine, uninstaller, run.termination.status);
    case MakersProgramRun::Outcome::Refused:
      return log.writeFormat(kUpdaterRefusedLine, uninstaller, run.description);
    case MakersProgramRun::Outcome::Failed:
      return log.writeFormat(kUpdaterFailedLine, uninstaller, run.description);
    case MakersProgramRun::Outcome::TimedOut:
      return log.writeFormat(kUpdaterTimedOutLine, uninstaller,
                             kUpdaterUninstallerTimeLimit.count());
    case MakersProgramRun::Outcome::CutShort:
      return log.writeFormat(kUpdaterCutShortLine, uninstaller, kServedRunTimeLimit.count());
  }
}

// Version 11 has none of its own; a copy it serves keeps it.
void removeTheUpdater(RemovalContext& context) {
  if (context.copy.isOfTrack(kVersion11Track)) return;
  // As with the remover service, a null result means that no copy holds the updater back.
  const StayingCopies* staying = context.staying();
  if (const auto served = staying ? staying->servedByTheUpdater() : std::nullopt)
    context.log().writeFormat(kUpdaterKeptLine, *served);
  else
    runUpdaterUninstaller(context);
}

using Step = void (*)(RemovalContext& context);

// In this order: the log is open before the first and closed after the last.
constexpr Step kSteps[] = {
    takeTheCopy,
    removeProductInstallerLogs,
    takeTheBundleKind,
    forgetTheTrack,
    UninstallKAM,
    deleteBrowserPlugins,
    deleteBetaChromeExtension,
    deleteChromeExtension,
    deletePrintComponentsAndOfficeAddIns,
    deleteTheApplication,
    deleteTrackItems,
    deleteFileListItems,
    removeStrayItems,
    removeRemoverService,
    deleteProductFolder,
    removeTheUpdater,
};

}  // namespace

void UninstallQuillar(RemovalContext& context, const std::string& appPath,
                      const std::string& cleanerPath) {
  // The log's stream is null until the first create, so this comes before anything that writes a
  // line.
  context.log().create();
  context.setAppPath(appPath);
  context.setUninstallerAppBundle(cleanerPath);
  // deleteFileListItems reads the path from here to find the file list.
  context.copy.cleanerPath = cleanerPath;
  for (const Step step : kSteps) step(context);
  // The context belongs to the caller and outlives this call, so the keeper found for this copy is
  // not left behind in it.
  context.copy.trackKeptBy.reset();
  // Comes after the last step because closing moves the log, read-only, out of the temporary
  // folder.
  context.log().close();
}
