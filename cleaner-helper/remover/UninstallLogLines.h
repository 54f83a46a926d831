// The words and line formats of the uninstall log. Status keys are looked up
// in the cleaner tool's string table. Three formats end without a line break,
// as the product's own logs always have, so the next line runs on.
#pragma once

#include <string_view>

namespace uninstall_log {

inline constexpr std::string_view kRemoved = "Removed";
inline constexpr std::string_view kFileMissing = "FileMissing";
inline constexpr std::string_view kErrorRemovingFile = "ErrorRemovingFile";
inline constexpr std::string_view kError = "Error";
inline constexpr std::string_view kMissingDirectory = "MissingDirectory";
inline constexpr std::string_view kKAMUninstallFailed = "KAMUninstallFailed";
inline constexpr std::string_view kKAMUninstallSucceeded = "KAMUninstallSucceeded";

// Status word, path.
inline constexpr std::string_view kStatusLine = "%s %s.\n";
// "ErrorRemovingFile", path, "Error", description.
inline constexpr std::string_view kRemovalErrorLine = "%s %s, %s %s.\n";
// "Error", path, description.
inline constexpr std::string_view kProcessingErrorLine = "%s processing %s: %s.\n";
inline constexpr std::string_view kUnreadableListLine =
    "ERROR Could not get list of files from {%s}, error: %s";
inline constexpr std::string_view kIconNotClearedLine = "Cannot remove the image for %s.\n";
inline constexpr std::string_view kDSStoreNotRemovedLine = "Could not remove .DS_Store in %s.\n";
inline constexpr std::string_view kExceptionLine =
    "Exception caught: %s. Could not handle the image data.\n";
inline constexpr std::string_view kLaunchdPlistNotRemovedLine =
    "RemoverTool::Quit - Unable to remove launchd plist";
inline constexpr std::string_view kHelperNotRemovedLine =
    "RemoverTool::Quit - Unable to remove the privileged helper";
// A step that needs the track, skipped for a copy without one; the item it
// would have touched.
inline constexpr std::string_view kNoTrackLine = "Skipped %s: no track name.\n";

}  // namespace uninstall_log
