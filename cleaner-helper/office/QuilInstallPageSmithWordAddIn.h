// The Word add-in: installed for Office 2016 and later (the machine's
// start-up folder and, for the console user, Word's script folder), removed
// again, and taken out beside Word of Office 2011. Runs as root inside the
// helper; each use is a fresh object that holds nothing of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner-helper/office/FeatureLockdownKeys.h"
#include "platform/services.h"

inline constexpr std::string_view wordBundleID = "com.microsoft.Word";
inline constexpr std::string_view wordAddInInstallPathForOffice2016 =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Word/";
inline constexpr std::string_view wordAddInAppleScriptInstallPath =
    "/Users/<currentUserName>/Library/Application Scripts/com.microsoft.Word/";
inline constexpr std::string_view wordAddInAppleScriptName = "QuillarUtils.scpt";

// Appended to the path of Word 2011 by every caller.
inline constexpr std::string_view kWord2011AddInSuffix =
    "/../Office/Startup/Word/linkCreation.dotm";

class QuilInstallPageSmithWordAddIn {
 public:
  explicit QuilInstallPageSmithWordAddIn(const platform::Services& services)
      : services_(services) {}

  // Whether any Word copy is a 64-bit one.
  bool is64BitMSWordInstalled();
  // The URL of Word of Office 2011: the first in "/Applications", else the
  // last found.
  std::optional<std::string> findWord2011AppPath();
  // The URLs of every Word copy that launch services know.
  std::vector<std::string> findWordAppPaths();
  // The add-in's URL in the Office 2011 start-up folder beside Word, which
  // is made when missing.
  std::optional<std::string> getAddInDestPath(std::string_view addInUrl,
                                              std::string_view fromWordPath);
  // Copies the editor product's lockdown switches into Word's preferences.
  std::int32_t updateFeatureLockdownKeysForWordAddin();
  void deletePageSmithWordAddInForOffice2016(bool skipMSGroupContainerFile);
  void deletePageSmithWordAddInForOffice2011(std::string_view pathSuffix);
  // The script is taken from the add-in's folder.
  std::int32_t installWordAddInForOffice2016(std::string_view addInPath);
  // The hand-over's entry: an empty path installs nothing.
  std::int32_t installWordAddIn(std::string_view addInPath);

 private:
  const platform::Services& services_;
};
