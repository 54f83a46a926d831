// Folders of macOS that several services and programs name.
#pragma once

#include <string_view>

namespace platform {

// Where the service manager keeps privileged helpers and their launchd
// property lists ("<label>" and "<label>.plist").
inline constexpr std::string_view kPrivilegedHelperToolsFolder = "/Library/PrivilegedHelperTools";
inline constexpr std::string_view kLaunchDaemonsFolder = "/Library/LaunchDaemons";
// The local domain's application-support folder.
inline constexpr std::string_view kLocalApplicationSupportFolder = "/Library/Application Support";

}  // namespace platform
