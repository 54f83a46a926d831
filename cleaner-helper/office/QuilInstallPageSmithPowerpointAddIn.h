// The PowerPoint add-in: installed for Office 2016 and later, taken out of
// the machine's start-up folder by a blank add-in of the same name, deleted
// from the console user's Office folders, and unregistered from Office 2011
// PowerPoint's preferences. Runs as root inside the helper; each use is a
// fresh object that holds nothing of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services.h"

inline constexpr std::string_view powerpointBundleID = "com.microsoft.Powerpoint";
inline constexpr std::string_view powerpointPlist =
    "/Library/Preferences/com.microsoft.Powerpoint.plist";
inline constexpr std::string_view powerpointAddinPathKey = "\\AddIns\\AddIns\\SaveAsKorvathPDF";
inline constexpr std::string_view powerpointAddinAutoLoadKey =
    "\\AddIns\\AddIns\\SaveAsKorvathPDF\\AutoLoad";
inline constexpr std::string_view powerpointAddinName = "SaveAsKorvathPDF.ppam";
inline constexpr std::string_view powerPointAddInInstallPathForOffice2016 =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Powerpoint/";
inline constexpr std::string_view powerPointAddInInstallPathForOffice2016OldAddinDir =
    "/Users/<currentUserName>/Library/Group Containers/UBF8T346G9.Office/User "
    "Content.localized/Add-Ins/";
inline constexpr std::string_view powerPointAddInInstallPathForOffice2016OldStartupDir =
    "/Users/<currentUserName>/Library/Group Containers/UBF8T346G9.Office/User "
    "Content.localized/Startup.localized/Powerpoint/";
inline constexpr std::string_view powerPointAddInAppleScriptInstallPath =
    "/Users/<currentUserName>/Library/Application Scripts/com.microsoft.Powerpoint/";
inline constexpr std::string_view powerPointAddInAppleScriptName = "QuillarUtils.scpt";

class QuilInstallPageSmithPowerpointAddIn {
 public:
  explicit QuilInstallPageSmithPowerpointAddIn(const platform::Services& services)
      : services_(services) {}

  // The URL of the PowerPoint of Office 2016 or later that decides: the
  // first in "/Applications", else the last found.
  std::optional<std::string> findPowerpoint2016AppPath();
  // Whether that one copy is a 64-bit one; other copies are not looked at.
  bool is64BitPowerpointAppInstalled();
  // The script is taken from the add-in's folder; a track without the
  // script installs the add-in alone.
  std::int32_t installPowerpointAddInForOffice2016(std::string_view addInPath);
  // The two entries of the add-in in the console user's Office 2011
  // PowerPoint preferences, deleted as that user.
  void deletePageSmithPowerpointAddInForOffice2011();
  // `track` names the blank add-in; none leaves the installed one.
  void deletePageSmithPowerpointAddInForOffice2016(const std::optional<std::string>& track,
                                                   bool skipMSGroupContainerFiles);
  // The hand-over's entry.
  std::int32_t installPowerpointAddIn(std::string_view addInPath);

 private:
  const platform::Services& services_;
};
