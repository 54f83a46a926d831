// Folders of macOS that several services and programs name.
#pragma once

#include <string>
#include <string_view>

#include "platform/path.h"

namespace platform {

// Where the service manager keeps privileged helpers and their launchd
// property lists ("<label>" and "<label>.plist").
inline constexpr std::string_view kPrivilegedHelperToolsFolder = "/Library/PrivilegedHelperTools";
inline constexpr std::string_view kLaunchDaemonsFolder = "/Library/LaunchDaemons";
inline std::string PrivilegedHelperPath(std::string_view label) {
  return path::appendingComponent(kPrivilegedHelperToolsFolder, label);
}
inline std::string LaunchdPlistPath(std::string_view label) {
  return path::appendingExtension(path::appendingComponent(kLaunchDaemonsFolder, label), "plist");
}
// The local domain's application-support folder.
inline constexpr std::string_view kLocalApplicationSupportFolder = "/Library/Application Support";

}  // namespace platform
