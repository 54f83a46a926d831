#include "cleaner-helper/office/QuilInstallPageSmithExcelAddIn.h"

#include "cleaner-helper/office/OfficeAddInPayload.h"
#include "cleaner-helper/office/OfficeConsoleUser.h"
#include "cleaner-helper/office/OfficeFileSteps.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/system_log.h"
#include "platform/system_version.h"

namespace {

namespace path = platform::path;

constexpr std::string_view kInstalledAddInPath =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Excel/"
    "QuillarExcelAddin.xlam";
constexpr std::string_view kGroupContainerAddInPath =
    "/Users/<currentUserName>/Library/Group Containers/UBF8T346G9.Office/User "
    "Content.localized/Startup.localized/Excel/SaveAsKorvathPDF.xlam";
constexpr std::string_view kInstalledScriptPath =
    "/Users/<currentUserName>/Library/Application Scripts/com.microsoft.Excel/QuillarUtils.scpt";

constexpr CopyMessages kAddInCopyMessages{
    "Excel Add-in Install path is %@",
    "Error in moving Excel add-in from %@ to a tmp file, err = %@",
    "error in deleting the tmp file for Excel add-in, err = %@",
    "Error in copying Excel add-in from %@ to %@, err = %@",
    "Error in copying Excel add-in from tmp file to %@, err = %@",
    "Excel Add-in successfully copied to path %@",
    "Error in deleting the tmp file for Excel add-in, err = %@",
};

constexpr CopyMessages kScriptCopyMessages{
    "Excel Add-in script file install path is %@",
    "error in moving Excel add-in script file from %@ to a tmp file, err = %@",
    "error in deleting the tmp file for Excel add-in (scpt), err = %@",
    "error in copying Excel add-in script file from %@ to %@, err = %@",
    "error in copying Excel add-in script file from tmp file to %@, err = %@",
    "Excel Add-in script file successfully copied to path %@",
    "error in deleting the tmp file for Excel add-in (scpt), err = %@",
};

constexpr std::string_view kBlankNotFound = "Couldn't find blank Excel Addin at path [%@]";
constexpr std::string_view kBlankCopied = "Successfully copied blank Excel Addin at path [%@]";
constexpr std::string_view kBlankNotCopied =
    "Error while copying blank Excel addin fom path [%@] to path [%@] Error=[%@]";

std::optional<std::string> blankFor(const std::optional<std::string>& blankFolder,
                                    std::string_view installed) {
  if (!blankFolder) return std::nullopt;
  return path::appendingComponent(*blankFolder, path::lastComponent(installed));
}

}  // namespace

std::int32_t QuilInstallPageSmithExcelAddIn::installExcelAddInForOffice2016(
    std::string_view addInPath) {
  platform::FileSystem& files = services_.files;
  platform::SystemLog& log = services_.systemLog;
  if (addInPath.empty()) return kAddInNotInstalled;
  if (!IsSupportedAddInTrack(addInPath)) {
    log.writeFormat("Skip installing Excel Addin. Track [%@] is not supported yet.",
                    PayloadTrackOfFile(addInPath));
    return kAddInNotInstalled;
  }
  const OfficeConsoleUser user(services_);

  if (!CopyIntoStartupFolder(services_, addInPath, excelAddInInstallPathForOffice2016,
                             "Unable to determine Excel Add-in Install path, not doing anything",
                             kAddInCopyMessages))
    return kAddInNotInstalled;

  if (services_.systemVersion.isOperatingSystemAtLeastVersion({15, 0, 0})) {
    log.write("MacOS is atleast 15.0 , will not replace Excel add-in in older location");
  } else if (auto folder = user.userPath(excelAddInInstallPathForOffice2016OldStartupDir)) {
    const std::string older = path::appendingComponent(*folder, excelAddinNameOld);
    const auto blankFolder =
        PayloadPathOfTrack(kBlankAddInFolderFormat, PayloadTrackOfFile(addInPath));
    ReplaceWithBlank(services_, older, blankFor(blankFolder, older),
                     {std::nullopt, kBlankNotFound, kBlankCopied, kBlankNotCopied});
  }

  // Without a console user there is nowhere to put the script.
  const auto scripts = user.userPath(excelAddInAppleScriptInstallPath);
  if (!scripts) return kAddInNotInstalled;
  if (!files.exists(*scripts)) {
    if (auto made = user.createFoldersWithUserAttributes(*scripts); !made) {
      log.writeFormat("Unable to create Startup dir at [%@], error=[%@]", *scripts,
                      made.error().localizedDescription());
      return kAddInNotInstalled;
    }
  }
  const std::string script = path::appendingComponent(*scripts, excelAddInAppleScriptName);
  const std::string scriptSource =
      path::appendingComponent(path::deletingLastComponent(addInPath), excelAddInAppleScriptName);
  if (!CopyKeepingBackup(services_, scriptSource, script, kScriptCopyMessages))
    return kAddInNotInstalled;
  if (auto given = user.applyUserAttributes(script); !given)
    log.writeFormat("Error in setting the file attributes at path [%@]. Error = [%@]", script,
                    given.error().localizedDescription());
  return kAddInInstalled;
}

void DeletePageSmithExcelAddInForOffice2016(const platform::Services& services,
                                            const std::optional<std::string>& track) {
  const BlankMessages messages{"Excel Add-in  not present at path %@", kBlankNotFound, kBlankCopied,
                               kBlankNotCopied};
  const auto blankFolder = PayloadPathOfTrack(kBlankAddInFolderFormat, track);
  const OfficeConsoleUser user(services);

  ReplaceWithBlank(services, kInstalledAddInPath, blankFor(blankFolder, kInstalledAddInPath),
                   messages);
  if (auto groupContainerAddIn = user.userPath(kGroupContainerAddInPath))
    ReplaceWithBlank(services, *groupContainerAddIn, blankFor(blankFolder, *groupContainerAddIn),
                     messages);
  if (auto script = user.userPath(kInstalledScriptPath)) {
    if (!RemoveIfPresent(services, *script,
                         "Excel Add-in script file successfully removed from path %@",
                         "Error in removing excel add-in script from path %@, err = %@"))
      services.systemLog.writeFormat("Excel Add-in script not present at path %@", *script);
  }
}
