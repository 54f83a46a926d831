#include "cleaner-helper/office/QuilInstallPageSmithPowerpointAddIn.h"

#include <array>

#include "cleaner-helper/office/OfficeAddInPayload.h"
#include "cleaner-helper/office/OfficeApplicationLookup.h"
#include "cleaner-helper/office/OfficeConsoleUser.h"
#include "cleaner-helper/office/OfficeFileSteps.h"
#include "cleaner-helper/office/OfficeVersion.h"
#include "cleaner-helper/office/QuilInstallPageSmithWordAddIn.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/string_format.h"
#include "platform/system_log.h"
#include "platform/system_version.h"

namespace {

namespace path = platform::path;

constexpr std::string_view kInstalledScriptPath =
    "/Users/<currentUserName>/Library/Application Scripts/com.microsoft.Powerpoint/"
    "QuillarUtils.scpt";
constexpr std::string_view kUserPreferencesPath =
    "/Users/<currentUserName>/Library/Preferences/com.microsoft.Powerpoint.plist";
// The keys of Office 2011 begin with its major version.
constexpr int kOffice2011MajorVersion = 14;

constexpr OfficeDocumentLookup kPowerpointLookup{"TempFileForPowerpointAddIn.pptx",
                                                 "url for temp-ppt_file: %@"};

constexpr CopyMessages kAddInCopyMessages{
    "Powerpoint Add-in Install path is %@",
    "Error in moving Powerpoint add-in from %@ to a tmp file, err = %@",
    "error in deleting the tmp file for Powerpoint add-in, err = %@",
    "Error in copying Powerpoint add-in from %@ to %@, err = %@",
    "Error in copying Powerpoint add-in from tmp file to %@, err = %@",
    "Powerpoint Add-in successfully copied to path %@",
    "Error in deleting the tmp file for Powerpoint add-in, err = %@",
};

constexpr CopyMessages kScriptCopyMessages{
    "Powerpoint Add-in script file install path is %@",
    "error in moving Powerpoint add-in script file from %@ to a tmp file, err = %@",
    "error in deleting the tmp file for Powerpoint add-in (scpt), err = %@",
    "error in copying Powerpoint add-in script file from %@ to %@, err = %@",
    "error in copying Powerpoint add-in script file from tmp file to %@, err = %@",
    "Powerpoint Add-in script file successfully copied to path %@",
    "error in deleting the tmp file for Powerpoint add-in (scpt), err = %@",
};

constexpr BlankMessages kBlankMessages{
    "Couldn't find Powerpoint Addin at path [%@]",
    "Couldn't find blank Powerpoint Addin at path [%@]",
    "Successfully copied blank Powerpoint Addin at path [%@]",
    "Error while copying blank PPT addin fom path [%@] to path [%@] Error=[%@]",
};

bool isAtLeastMacOS15(const platform::Services& services) {
  return services.systemVersion.isOperatingSystemAtLeastVersion({15, 0, 0});
}

}  // namespace

std::optional<std::string> QuilInstallPageSmithPowerpointAddIn::findPowerpoint2016AppPath() {
  std::optional<std::string> found;
  for (const std::string& url : OfficeEditorUrls(services_, kPowerpointLookup)) {
    const auto bundle = OfficeBundleAtUrl(services_.files, url);
    if (!bundle || bundle->bundleIdentifier() != powerpointBundleID) continue;
    const auto version = OfficeVersionFields(bundle->infoDictionary());
    if (version.empty() || version[0] < 15) continue;
    if (IsInApplicationsFolder(url)) return url;
    found = url;
  }
  return found;
}

bool QuilInstallPageSmithPowerpointAddIn::is64BitPowerpointAppInstalled() {
  const auto powerpoint = findPowerpoint2016AppPath();
  return powerpoint && Is64BitOfficeVersion(OfficeVersionFieldsAtUrl(services_.files, *powerpoint));
}

std::int32_t QuilInstallPageSmithPowerpointAddIn::installPowerpointAddInForOffice2016(
    std::string_view addInPath) {
  platform::FileSystem& files = services_.files;
  platform::SystemLog& log = services_.systemLog;
  const OfficeConsoleUser user(services_);

  if (!CopyIntoStartupFolder(
          services_, addInPath, powerPointAddInInstallPathForOffice2016,
          "Unable to determine Powerpoint Add-in Install path, not doing anything",
          kAddInCopyMessages))
    return kAddInNotInstalled;

  if (isAtLeastMacOS15(services_)) {
    log.write("MacOS is atleast 15.0 , will not delete PPT add-in from older location");
  } else {
    for (std::string_view older : {powerPointAddInInstallPathForOffice2016OldAddinDir,
                                   powerPointAddInInstallPathForOffice2016OldStartupDir}) {
      const auto folder = user.userPath(older);
      if (!folder) continue;
      RemoveIfPresent(services_, path::appendingComponent(*folder, path::lastComponent(addInPath)),
                      "Successfully removed the Powerpoint Addin at old path [%@]",
                      "Error while trying to remove the powerpoint addin at old path [%@], "
                      "Error=[%@]");
    }
  }

  if (!IsSupportedAddInTrack(addInPath)) {
    log.writeFormat("Skip installing QuillarUtils.scpt file. Track [%@] is not supported yet.",
                    PayloadTrackOfFile(addInPath));
    return kAddInInstalled;
  }

  // Without a console user there is nowhere to put the script.
  const auto scripts = user.userPath(powerPointAddInAppleScriptInstallPath);
  if (!scripts) return kAddInNotInstalled;
  if (!files.exists(*scripts)) {
    if (auto made = user.createFoldersWithUserAttributes(*scripts); !made) {
      log.writeFormat("Unable to create Startup dir at [%@], error=[%@]", *scripts,
                      made.error().localizedDescription());
      return kAddInNotInstalled;
    }
  }
  const std::string script = path::appendingComponent(*scripts, powerPointAddInAppleScriptName);
  const std::string scriptSource = path::appendingComponent(path::deletingLastComponent(addInPath),
                                                            powerPointAddInAppleScriptName);
  if (!CopyKeepingBackup(services_, scriptSource, script, kScriptCopyMessages))
    return kAddInNotInstalled;
  return kAddInInstalled;
}

void QuilInstallPageSmithPowerpointAddIn::deletePageSmithPowerpointAddInForOffice2011() {
  const OfficeConsoleUser user(services_);
  const auto preferences = user.userPath(kUserPreferencesPath);
  if (!preferences) return;
  if (!services_.files.exists(*preferences)) {
    services_.systemLog.writeFormat(
        "Expected plist not found at [%@]. Won't be able to remove entry for PageSmith AddIn "
        "from it.",
        *preferences);
    return;
  }
  for (std::string_view keyTemplate : {powerpointAddinPathKey, powerpointAddinAutoLoadKey}) {
    const std::string key = platform::format("%d%@", kOffice2011MajorVersion, keyTemplate);
    // The one text that reaches a shell, made of fixed values only.
    const std::string command =
        platform::format("defaults delete \"%@\" \"%@\"", powerpointBundleID, key);
    const auto finished = services_.processes.run("/usr/bin/su", {user.name(), "-c", command});
    if (!finished || finished->reason != platform::TerminationReason::Exit || finished->status != 0)
      services_.systemLog.writeFormat("Could not update %@ inside plist file: %@", key,
                                      *preferences);
  }
}

void QuilInstallPageSmithPowerpointAddIn::deletePageSmithPowerpointAddInForOffice2016(
    const std::optional<std::string>& track, bool skipMSGroupContainerFiles) {
  const OfficeConsoleUser user(services_);
  const auto blankFolder = PayloadPathOfTrack(kBlankAddInFolderFormat, track);
  ReplaceWithBlank(
      services_,
      path::appendingComponent(powerPointAddInInstallPathForOffice2016, powerpointAddinName),
      blankFolder ? std::optional(path::appendingComponent(*blankFolder, powerpointAddinName))
                  : std::nullopt,
      kBlankMessages);

  if (!skipMSGroupContainerFiles) {
    if (auto folder = user.userPath(powerPointAddInInstallPathForOffice2016OldStartupDir)) {
      const std::string groupContainerAddIn =
          path::appendingComponent(*folder, powerpointAddinName);
      if (!RemoveIfPresent(
              services_, groupContainerAddIn,
              "Successfully removed the Powerpoint Addin at path [%@]",
              "Error while trying to remove the powerpoint addin at path [%@], Error=[%@]"))
        services_.systemLog.writeFormat("Couldn't find Powerpoint Addin at path [%@]",
                                        groupContainerAddIn);
    }
  }

  if (auto script = user.userPath(kInstalledScriptPath))
    RemoveIfPresent(services_, *script,
                    "Power point Add-in script file successfully removed from path %@",
                    "Error in removing power point add-in from path %@, err = %@");
}

std::int32_t QuilInstallPageSmithPowerpointAddIn::installPowerpointAddIn(
    std::string_view addInPath) {
  const std::string track = PayloadTrackOfFile(addInPath);
  if (is64BitPowerpointAppInstalled()) {
    const std::int32_t status = installPowerpointAddInForOffice2016(addInPath);
    if (status != kAddInInstalled) {
      services_.systemLog.write("Failed to install the powerpoint addin for office 2016");
      return status;
    }
    return kAddInInstalled;
  }
  services_.systemLog.write(
      "Failed to install the powerpoint addin for office 2016. No 64-bit powerpoint app found "
      "installed on this machine.");
  deletePageSmithPowerpointAddInForOffice2011();
  if (!track.empty())
    deletePageSmithPowerpointAddInForOffice2016(track, isAtLeastMacOS15(services_));
  return kAddInNotInstalled;
}
