// The Excel add-in: installed for Office 2016 and later from a supported
// track, and taken out again by blank add-ins of the same names. Runs as
// root inside the helper; each use is a fresh object that holds nothing of
// its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services.h"

inline constexpr std::string_view excelAddInInstallPathForOffice2016 =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Excel";
inline constexpr std::string_view excelAddInInstallPathForOffice2016OldStartupDir =
    "/Users/<currentUserName>/Library/Group Containers/UBF8T346G9.Office/User "
    "Content.localized/Startup.localized/Excel/";
inline constexpr std::string_view excelAddinNameOld = "SaveAsKorvathPDF.xlam";
inline constexpr std::string_view excelAddInAppleScriptInstallPath =
    "/Users/<currentUserName>/Library/Application Scripts/com.microsoft.Excel/";
inline constexpr std::string_view excelAddInAppleScriptName = "QuillarUtils.scpt";

class QuilInstallPageSmithExcelAddIn {
 public:
  explicit QuilInstallPageSmithExcelAddIn(const platform::Services& services)
      : services_(services) {}

  // The script is taken from the add-in's folder, whose track must be a
  // supported one; an empty path installs nothing.
  std::int32_t installExcelAddInForOffice2016(std::string_view addInPath);

 private:
  const platform::Services& services_;
};

// The removal that goes with an editor copy: both Excel add-ins are replaced
// by the blank ones of `track`, the removed copy's, and the script deleted.
// Without a track the add-ins stay.
void DeletePageSmithExcelAddInForOffice2016(const platform::Services& services,
                                            const std::optional<std::string>& track);
