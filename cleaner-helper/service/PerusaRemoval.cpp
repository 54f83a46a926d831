#include "cleaner-helper/service/PerusaRemoval.h"

#include <array>

#include "cleaner-helper/remover/EditorTrack.h"
#include "cleaner-helper/remover/RemovalTarget.h"
#include "cleaner-helper/remover/TrackName.h"
#include "cleaner-helper/service/UpdaterUninstaller.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "protocol/CleanerRequest.h"
#include "protocol/EditorInstallation.h"
#include "protocol/FileList.h"
#include "protocol/HandedOverComponents.h"

namespace {

namespace path = platform::path;

// Each gets the track and "*": an extended regular expression over the
// whole identifier.
constexpr std::string_view kAppPackage = "com.korvath.quillar.<TrackName>.perusa.app.pkg";
constexpr std::array<std::string_view, 2> kStartupVolumePackages = {
    "com.korvath.quillar.<TrackName>.perusa.appsupport.pkg",
    "com.korvath.quillar.<TrackName>.perusa.browser.pkg",
};

constexpr std::string_view kUserPreferences =
    "/Users/<username>/Library/Preferences/com.korvath.Perusa.plist";
constexpr std::string_view kUserSupportFolder =
    "/Users/<username>/Library/Application Support/Korvath/Perusa/<TrackName>";

constexpr std::string_view kSudo = "/usr/bin/sudo";


// A copy of major version 11 has the track "11"; its list entries name
// handed_over::kVersion11ViewerListTrack.
constexpr std::string_view kVersion11Track = "11";

std::string packagePattern(std::string_view identifier, std::string_view track) {
  return ReplacingTrackName(identifier, track) + "*";
}

std::string forUser(std::string_view item, std::string_view userName) {
  return platform::replacingOccurrences(item, cleaner::kUserNamePlaceholder, userName);
}

}  // namespace

std::string_view PerusaRemoval::bundleIdentifier() const {
  return cleaner::kViewerBundleIdentifier;
}

void PerusaRemoval::remove(const std::string& appPath) {
  if (appPath.empty()) return;
  HelperLog& log = run_.log();
  HelperActions& actions = run_.actions();
  platform::FileSystem& files = run_.services().files;
  TFRemoverTool& rTool = run_.remover();
  const StayingCopies* staying = run_.staying();
  log.writeLog(platform::format("CleanerHelper: Start removing Perusa app at [%@]", appPath));
  const std::optional<std::string> track = trackOf(appPath);
  const std::string volume = obtainVolume(appPath);
  const std::optional<std::string> keptBy =
      track && staying ? staying->ofTrack(cleaner::kViewerBundleIdentifier, *track) : std::nullopt;

  if (keptBy) {
    log.writeLog(platform::format("CleanerHelper: Kept what the track [%@] shares: [%@] stays",
                                  *track, *keptBy));
  } else if (track) {
    actions.runToEnd(
        "/usr/sbin/pkgutil",
        {"--regexp", "--forget", packagePattern(kAppPackage, *track), "--volume", volume});
    for (const std::string_view package : kStartupVolumePackages)
      forgetPkgId(packagePattern(package, *track));
    const auto users = files.listDirectory("/Users");
    if (!users) log.logUnlistedUsers(users.error(), "their viewer preferences and support folders");
    for (const std::string& user : users ? *users : std::vector<std::string>()) {
      deleteApplicationPreferencesHiveFromPlist(forUser(kUserPreferences, user), *track);
      actions.deleteAtPath(ReplacingTrackName(forUser(kUserSupportFolder, user), *track));
    }
    waitForPreferenceEdits();
  } else {
    log.writeLog(platform::format(
        "CleanerHelper: No track for [%@]: its package ids, preference keys and support folders "
        "are left",
        appPath));
  }

  actions.deleteAtPath(appPath);
  if (!rTool.isAnotherValidProductInstalledForChromeExtension())
    rTool.deleteChromeExtensionComponents();
  // The viewer's list names only what the track's copies share.
  if (!keptBy)
    listToDelete(FileListInToolBundle(run_.cleanerAppPath(), products::kPerusa.fileLists[0]), track);

  const std::string updater(cleaner::kUpdaterUninstallerPath);
  if (const auto served = staying ? staying->servedByTheUpdater() : std::nullopt) {
    log.writeLog(platform::format("CleanerHelper: Kept the updater: [%@] stays", *served));
  } else if (files.exists(updater) && !files.isDirectory(updater)) {
    RunUpdaterUninstaller(run_.services(), log, updater, run_.deadline());
  } else {
    log.writeLog(
        platform::format("CleanerHelper: Not able to find UPD uninstaller at path [%@]", updater));
  }
  log.writeLog(platform::format("CleanerHelper: Done removing Perusa app at [%@]", appPath));
}

std::optional<std::string> PerusaRemoval::trackOf(const std::string& appPath) {
  const auto bundle = platform::Bundle::open(run_.copyFiles(), appPath);
  const auto named = bundle ? bundle->infoString(kTrackNameKey) : std::nullopt;
  if (!named) {
    if (GetBundleMajorVersion(run_.copyFiles(), appPath) == 11) return std::string(kVersion11Track);
    return std::nullopt;
  }
  if (IsPlainName(*named)) return named;
  run_.log().writeLog(platform::format(
      "CleanerHelper: Ignored the track name [%@] of [%@]: not a plain name", *named, appPath));
  return std::nullopt;
}

std::string PerusaRemoval::obtainVolume(const std::string& path) const {
  return RemovalTarget{path, {}}.volume();
}

void PerusaRemoval::forgetPkgId(const std::string& pattern) {
  run_.actions().runToEnd("/usr/sbin/pkgutil", {"--regexp", "--forget", pattern});
  run_.log().writeLog(platform::format("CleanerHelper: Forgot the package id [%@]", pattern));
}

void PerusaRemoval::listToDelete(const std::string& listPath,
                                 const std::optional<std::string>& track) {
  const auto text = run_.cleanerFiles().readText(listPath, kMaximumFileListSize);
  if (!text) {
    run_.log().writeLog(
        platform::format("CleanerHelper: Error: Could not get list of files from [%@]. "
                         "Error=[%@]",
                         listPath, text.error().localizedDescription()));
    return;
  }
  for (const std::string& entry : FileListEntries(*text)) {
    if (entry.find(kTrackNamePlaceholder) == std::string::npos) {
      run_.actions().deleteAtPath(entry);
    } else if (!track) {
      run_.log().writeLog(platform::format("CleanerHelper: Skipped [%@]: no track name", entry));
    } else {
      run_.actions().deleteAtPath(ReplacingTrackName(
          entry, *track == kVersion11Track ? handed_over::kVersion11ViewerListTrack
                                           : std::string_view(*track)));
    }
  }
}

void PerusaRemoval::deleteApplicationPreferencesHiveFromPlist(const std::string& plistPath,
                                                              const std::string& track) {
  HelperLog& log = run_.log();
  platform::FileSystem& files = run_.services().files;
  if (!files.exists(plistPath)) return;
  const auto item = files.attributes(plistPath);
  if (!item) return;
  log.writeLog(platform::format("CleanerHelper: Removing hive [%@] from [%@]", track, plistPath));
  // "defaults" would follow a link, and edit through a hard link a file that
  // is kept elsewhere: root never runs it for what a user points at.
  if (item->type != platform::files::FileType::Regular || item->linkCount != 1) {
    log.writeLog(platform::format(
        "CleanerHelper: Left [%@] as it is: not a regular file of its own", plistPath));
    return;
  }
  const auto started =
      preferenceEdits_.launch(plistPath, kSudo,
                              {"-u", item->ownerName, "/usr/bin/defaults", "delete",
                               path::deletingExtension(plistPath), track});
  if (!started) run_.actions().logCouldNotRun(kSudo, started.error());
}

// Nothing after a copy's preference step may find a file still in the hands
// of "defaults", which could write back what a later step removed.
void PerusaRemoval::waitForPreferenceEdits() {
  for (const platform::Error& failed : preferenceEdits_.waitForAll())
    run_.actions().logCouldNotRun(kSudo, failed);
}
