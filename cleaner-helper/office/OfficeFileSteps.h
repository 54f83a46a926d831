// The file steps every add-in shares: removal, the backup-and-copy of an
// add-in or script over an earlier one, and the blank replacement. Each
// reports in the system log through formats the add-in fills in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/services.h"

// What the install operations answer.
inline constexpr std::int32_t kAddInInstalled = 0;
inline constexpr std::int32_t kAddInNotInstalled = -1;

// Removes what is at the path (a link itself, never its target) through
// RemovePath; a protected path, a failure and nothing there are errors.
platform::Status RemoveOfficeItem(platform::FileSystem& files, std::string_view path);

// When something is at the path, removes it and logs `removedFormat`
// (path) or `failedFormat` (path, error). False when nothing was there.
bool RemoveIfPresent(const platform::Services& services, std::string_view path,
                     std::string_view removedFormat, std::string_view failedFormat);

// The lines of one backup-and-copy, with the values each is filled with.
struct CopyMessages {
  std::string_view installPath;        // destination
  std::string_view backupFailed;       // destination, error
  std::string_view earlierNotRemoved;  // error
  std::string_view copyFailed;         // source, destination, error
  std::string_view restoreFailed;      // destination, error
  std::string_view copied;             // destination
  std::string_view backupNotRemoved;   // error
};

// Copies `source` to `destination`. An earlier item there is moved aside to
// "<destination>.tmp" first, removed after the copy, and moved back when the
// copy fails. False when the copy fails.
bool CopyKeepingBackup(const platform::Services& services, std::string_view source,
                       std::string_view destination, const CopyMessages& messages);

// Copies the add-in into the application's startup folder, made first when
// it is missing. False, with the step's log line, when a step fails;
// `noNameLine` is the line for an add-in path without a last component.
bool CopyIntoStartupFolder(const platform::Services& services, std::string_view addInPath,
                           std::string_view startupFolder, std::string_view noNameLine,
                           const CopyMessages& messages);

// The lines of one blank replacement, with the values each is filled with.
struct BlankMessages {
  std::optional<std::string_view> installedNotFound;  // installed; none: nothing is logged
  std::string_view blankNotFound;                     // blank
  std::string_view replaced;                          // installed
  std::string_view failed;                            // blank, installed, error
};

// Takes an add-in out by putting an empty one of the same name in its place.
// Without `blank` (the removed copy's track is unknown, so its blank add-in
// cannot be named) the installed add-in stays, and the log says so.
void ReplaceWithBlank(const platform::Services& services, std::string_view installed,
                      const std::optional<std::string>& blank, const BlankMessages& messages);
