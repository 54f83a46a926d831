#include "cleaner-helper/office/QuilInstallPageSmithWordAddIn.h"

#include "cleaner-helper/office/OfficeApplicationLookup.h"
#include "cleaner-helper/office/OfficeConsoleUser.h"
#include "cleaner-helper/office/OfficeFileSteps.h"
#include "cleaner-helper/office/OfficeVersion.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/system_log.h"
#include "platform/system_version.h"

namespace {

namespace path = platform::path;

constexpr std::string_view kOffice2016AddInPath =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Word/"
    "linkCreation.dotm";
constexpr std::string_view kGroupContainerAddInPath =
    "/Users/<currentUserName>/Library/Group Containers/UBF8T346G9.Office/User "
    "Content.localized/Startup.localized/Word/linkCreation.dotm";
constexpr std::string_view kInstalledScriptPath =
    "/Users/<currentUserName>/Library/Application Scripts/com.microsoft.Word/QuillarUtils.scpt";

constexpr OfficeDocumentLookup kWordLookup{"TempFileForWordAddIn.docx",
                                           "url for temp-doc_file: %@"};

constexpr CopyMessages kAddInCopyMessages{
    "Word Add-in Install path is %@",
    "Error in moving word add-in from %@ to a tmp file, err = %@",
    "error in deleting the tmp file for word add-in, err = %@",
    "Error in copying word add-in from %@ to %@, err = %@",
    "Error in copying word add-in from tmp file to %@, err = %@",
    "Word Add-in successfully copied to path %@",
    "Error in deleting the tmp file for word add-in, err = %@",
};

constexpr CopyMessages kScriptCopyMessages{
    "Word Add-in script file install path is %@",
    "error in moving word add-in script file from %@ to a tmp file, err = %@",
    "error in deleting the tmp file for word add-in (scpt), err = %@",
    "error in copying word add-in script file from %@ to %@, err = %@",
    "error in copying word add-in script file from tmp file to %@, err = %@",
    "Word Add-in script file successfully copied to path %@",
    "error in deleting the tmp file for word add-in (scpt), err = %@",
};

constexpr std::string_view kAttributesNotSet =
    "Error in setting the file attributes at path [%@]. Error = [%@]";

bool isAtLeastMacOS15(const platform::Services& services) {
  return services.systemVersion.isOperatingSystemAtLeastVersion({15, 0, 0});
}

}  // namespace

std::int32_t QuilInstallPageSmithWordAddIn::updateFeatureLockdownKeysForWordAddin() {
  return UpdateFeatureLockdownKeysForWordAddin(services_);
}

std::vector<std::string> QuilInstallPageSmithWordAddIn::findWordAppPaths() {
  std::vector<std::string> words;
  for (const std::string& url : OfficeEditorUrls(services_, kWordLookup)) {
    const auto bundle = OfficeBundleAtUrl(services_.files, url);
    if (bundle && bundle->bundleIdentifier() == wordBundleID) words.push_back(url);
  }
  return words;
}

std::optional<std::string> QuilInstallPageSmithWordAddIn::findWord2011AppPath() {
  std::optional<std::string> found;
  for (const std::string& url : findWordAppPaths()) {
    const auto version = OfficeVersionFieldsAtUrl(services_.files, url);
    if (version.empty() || version[0] != 14) continue;
    if (IsInApplicationsFolder(url)) return url;
    found = url;
  }
  return found;
}

bool QuilInstallPageSmithWordAddIn::is64BitMSWordInstalled() {
  for (const std::string& url : findWordAppPaths())
    if (Is64BitOfficeVersion(OfficeVersionFieldsAtUrl(services_.files, url))) return true;
  return false;
}

std::optional<std::string> QuilInstallPageSmithWordAddIn::getAddInDestPath(
    std::string_view addInUrl, std::string_view fromWordPath) {
  const std::string word = OfficePathOfUrl(fromWordPath);
  const std::string addIn = OfficePathOfUrl(addInUrl);
  if (word.empty() || addIn.empty()) return std::nullopt;
  std::string folder = path::deletingLastComponent(word);
  for (const char* component : {"Office", "Startup", "Word"})
    folder = path::appendingComponent(folder, component);
  if (!services_.files.isDirectory(folder)) {
    if (auto made = services_.files.createDirectories(folder); !made) {
      services_.systemLog.writeFormat("Unable to create Startup dir at [%@], error=[%@]", folder,
                                      made.error().localizedDescription());
      return std::nullopt;
    }
  }
  return platform::fileUrlForPath(path::appendingComponent(folder, path::lastComponent(addIn)),
                                  false);
}

void QuilInstallPageSmithWordAddIn::deletePageSmithWordAddInForOffice2016(
    bool skipMSGroupContainerFile) {
  constexpr std::string_view kRemoved = "Word Add-in successfully removed from path %@";
  constexpr std::string_view kNotRemoved = "Error in removing word add-in from path %@, err = %@";
  const OfficeConsoleUser user(services_);
  RemoveIfPresent(services_, kOffice2016AddInPath, kRemoved, kNotRemoved);
  if (!skipMSGroupContainerFile) {
    if (auto groupContainerAddIn = user.userPath(kGroupContainerAddInPath))
      RemoveIfPresent(services_, *groupContainerAddIn, kRemoved, kNotRemoved);
  }
  if (auto script = user.userPath(kInstalledScriptPath))
    RemoveIfPresent(services_, *script, "Word Add-in script file successfully removed from path %@",
                    kNotRemoved);
}

void QuilInstallPageSmithWordAddIn::deletePageSmithWordAddInForOffice2011(
    std::string_view pathSuffix) {
  platform::SystemLog& log = services_.systemLog;
  const auto word = findWord2011AppPath();
  if (!word) {
    log.write("Unable to determine Word Application path, not uninstalling");
    return;
  }
  const std::string wordPath = OfficePathOfUrl(*word);
  log.writeFormat("Word Application path is %@", wordPath);

  const std::string addInPath = wordPath + std::string(pathSuffix);
  if (!path::isAbsolute(addInPath)) {
    log.write("Unable to determine Word Add-in path, not uninstalling");
    return;
  }
  const std::string addInUrl = platform::fileUrlForPath(addInPath, false);
  log.writeFormat("Word Add-in path is %@", OfficePathOfUrl(addInUrl));

  const auto destination = getAddInDestPath(addInUrl, *word);
  if (!destination) {
    log.write("Unable to determine Word Add-in Install path, not uninstalling");
    return;
  }
  const std::string destinationPath = OfficePathOfUrl(*destination);
  log.writeFormat("Word Add-in Install path is %@", destinationPath);
  if (auto removed = RemoveOfficeItem(services_.files, destinationPath); removed)
    log.writeFormat("Word Add-in successfully removed from path %@", destinationPath);
  else
    log.writeFormat("error in removing word add-in from path %@, err = %@", destinationPath,
                    removed.error().localizedDescription());
}

std::int32_t QuilInstallPageSmithWordAddIn::installWordAddInForOffice2016(
    std::string_view addInPath) {
  platform::FileSystem& files = services_.files;
  platform::SystemLog& log = services_.systemLog;
  const OfficeConsoleUser user(services_);

  if (!CopyIntoStartupFolder(services_, addInPath, wordAddInInstallPathForOffice2016,
                             "Unable to determine Word Add-in Install path, not doing anything",
                             kAddInCopyMessages))
    return kAddInNotInstalled;

  if (isAtLeastMacOS15(services_)) {
    log.write("MacOS is atleast 15.0 , will not delete Word add-in from older location");
  } else if (auto older = user.userPath(kGroupContainerAddInPath)) {
    RemoveIfPresent(services_, *older, "Successfully removed the Word Addin at old path [%@]",
                    "Error while trying to remove the Word addin at old path [%@], Error=[%@]");
  }

  // Without a console user there is nowhere to put the script.
  const auto scripts = user.userPath(wordAddInAppleScriptInstallPath);
  if (!scripts) return kAddInNotInstalled;
  if (files.exists(*scripts)) {
    // An older installer, running as root, may have made the folder root's;
    // the user's Word could not read its scripts then.
    if (auto folder = files.attributes(*scripts); !folder) {
      log.writeFormat("Error in reading the file attributes at path [%@]. Error = [%@]", *scripts,
                      folder.error().localizedDescription());
    } else if (folder->ownerName == "root") {
      if (auto given = user.applyUserAttributes(*scripts); !given)
        log.writeFormat(kAttributesNotSet, *scripts, given.error().localizedDescription());
    }
  } else if (auto made = user.createFoldersWithUserAttributes(*scripts); !made) {
    log.writeFormat("Unable to create Startup dir at [%@], error=[%@]", *scripts,
                    made.error().localizedDescription());
    return kAddInNotInstalled;
  }

  const std::string script = path::appendingComponent(*scripts, wordAddInAppleScriptName);
  const std::string scriptSource =
      path::appendingComponent(path::deletingLastComponent(addInPath), wordAddInAppleScriptName);
  if (!CopyKeepingBackup(services_, scriptSource, script, kScriptCopyMessages))
    return kAddInNotInstalled;
  if (auto given = user.applyUserAttributes(script); !given)
    log.writeFormat(kAttributesNotSet, script, given.error().localizedDescription());
  return kAddInInstalled;
}

std::int32_t QuilInstallPageSmithWordAddIn::installWordAddIn(std::string_view addInPath) {
  if (addInPath.empty()) return kAddInNotInstalled;
  // Office 2011 only ever loses the add-in.
  if (findWord2011AppPath()) deletePageSmithWordAddInForOffice2011(kWord2011AddInSuffix);
  if (path::lastComponent(path::deletingLastComponent(addInPath)) == "2015")
    return kAddInNotInstalled;

  if (is64BitMSWordInstalled()) {
    const std::int32_t status = installWordAddInForOffice2016(addInPath);
    if (status != kAddInInstalled) {
      services_.systemLog.write("Failed to install the word addin for office 2016");
      return status;
    }
    return kAddInInstalled;
  }
  deletePageSmithWordAddInForOffice2016(isAtLeastMacOS15(services_));
  return kAddInNotInstalled;
}
