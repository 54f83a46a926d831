// The removal of one viewer copy, which the helper makes itself: the copy's
// receipts, every user's preference key and support folder of its track,
// the application, the Chrome extension when nothing else needs it, the
// viewer's file list and the updater. What the track's copies share stays
// while another copy of the track stays, the updater while a copy it
// serves does.
#include <array>

#include "cleaner-helper/remover/EditorTrack.h"
#include "cleaner-helper/remover/RemovalTarget.h"
#include "cleaner-helper/remover/TrackName.h"
#include "cleaner-helper/service/PrsCleanerHelper.h"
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

constexpr std::string_view kViewerFileList = "Contents/Resources/FileList_Prs.txt";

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

void PrsCleanerHelper::removePerusaApp(const std::string& appPath) {
  if (appPath.empty()) return;
  writeLog(platform::format("CleanerHelper: Start removing Perusa app at [%@]", appPath));
  const std::optional<std::string> track = perusaTrackOf(appPath);
  const std::string volume = obtainVolume(appPath);
  const std::optional<std::string> keptBy =
      track && staying_ ? staying_->ofTrack(cleaner::kViewerBundleIdentifier, *track)
                        : std::nullopt;

  if (keptBy) {
    writeLog(platform::format("CleanerHelper: Kept what the track [%@] shares: [%@] stays", *track,
                              *keptBy));
  } else if (track) {
    runToEnd("/usr/sbin/pkgutil",
             {"--regexp", "--forget", packagePattern(kAppPackage, *track), "--volume", volume});
    for (const std::string_view package : kStartupVolumePackages)
      forgetPkgId(packagePattern(package, *track));
    const auto users = services_.files.listDirectory("/Users");
    if (!users) logUnlistedUsers(users.error(), "their viewer preferences and support folders");
    for (const std::string& user : users ? *users : std::vector<std::string>()) {
      deleteApplicationPreferencesHiveFromPlist(forUser(kUserPreferences, user), *track);
      deleteAtPath(ReplacingTrackName(forUser(kUserSupportFolder, user), *track));
    }
  } else {
    writeLog(platform::format(
        "CleanerHelper: No track for [%@]: its package ids, preference keys and support folders "
        "are left",
        appPath));
  }

  deleteAtPath(appPath);
  if (!rTool->isAnotherValidProductInstalledForChromeExtension())
    rTool->deleteChromeExtensionComponents();
  // The viewer's list names only what the track's copies share.
  if (!keptBy) listToDelete(path::appendingComponent(cleanerAppPath_, kViewerFileList), track);

  const std::string updater(cleaner::kUpdaterUninstallerPath);
  if (const auto served = staying_ ? staying_->servedByTheUpdater() : std::nullopt) {
    writeLog(platform::format("CleanerHelper: Kept the updater: [%@] stays", *served));
  } else if (services_.files.exists(updater) && !services_.files.isDirectory(updater)) {
    runUpdaterUninstaller(updater);
  } else {
    writeLog(
        platform::format("CleanerHelper: Not able to find UPD uninstaller at path [%@]", updater));
  }
  writeLog(platform::format("CleanerHelper: Done removing Perusa app at [%@]", appPath));
}

std::optional<std::string> PrsCleanerHelper::perusaTrackOf(const std::string& appPath) {
  const auto bundle = platform::Bundle::open(copyFiles(), appPath);
  const auto named = bundle ? bundle->infoString(kTrackNameKey) : std::nullopt;
  if (!named) {
    if (getBundleMajorVersion(appPath) == 11) return std::string(kVersion11Track);
    return std::nullopt;
  }
  if (IsPlainName(*named)) return named;
  writeLog(platform::format("CleanerHelper: Ignored the track name [%@] of [%@]: not a plain name",
                            *named, appPath));
  return std::nullopt;
}

std::string PrsCleanerHelper::obtainVolume(const std::string& path) const {
  return RemovalTarget{path, {}}.volume();
}

void PrsCleanerHelper::forgetPkgId(const std::string& pattern) {
  runToEnd("/usr/sbin/pkgutil", {"--regexp", "--forget", pattern});
  writeLog(platform::format("CleanerHelper: Forgot the package id [%@]", pattern));
}

void PrsCleanerHelper::listToDelete(const std::string& listPath,
                                    const std::optional<std::string>& track) {
  const auto text = cleanerFiles().readText(listPath, kMaximumFileListSize);
  if (!text) {
    writeLog(
        platform::format("CleanerHelper: Error: Could not get list of files from [%@]. "
                         "Error=[%@]",
                         listPath, text.error().localizedDescription()));
    return;
  }
  for (const std::string& entry : FileListEntries(*text)) {
    if (entry.find(kTrackNamePlaceholder) == std::string::npos) {
      deleteAtPath(entry);
    } else if (!track) {
      writeLog(platform::format("CleanerHelper: Skipped [%@]: no track name", entry));
    } else {
      deleteAtPath(ReplacingTrackName(entry, *track == kVersion11Track
                                                 ? handed_over::kVersion11ViewerListTrack
                                                 : std::string_view(*track)));
    }
  }
}

void PrsCleanerHelper::deleteApplicationPreferencesHiveFromPlist(const std::string& plistPath,
                                                                 const std::string& track) {
  if (!services_.files.exists(plistPath)) return;
  const auto item = services_.files.attributes(plistPath);
  if (!item) return;
  writeLog(platform::format("CleanerHelper: Removing hive [%@] from [%@]", track, plistPath));
  // "defaults" would follow a link, and edit through a hard link a file that
  // is kept elsewhere: root never runs it for what a user points at.
  if (item->type != platform::files::FileType::Regular || item->linkCount != 1) {
    writeLog(platform::format("CleanerHelper: Left [%@] as it is: not a regular file of its own",
                              plistPath));
    return;
  }
  runToEnd("/usr/bin/sudo", {"-u", item->ownerName, "/usr/bin/defaults", "delete",
                             path::deletingExtension(plistPath), track});
}
