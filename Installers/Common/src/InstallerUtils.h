// Small checks and helpers shared by the installers and the cleaner: how a
// unified editor installation is set up, the running macOS, and a few
// writers of installer data.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace InstallerUils {

// A unified bundle carries a true number under "QuilSCA"; any other value,
// text included, leaves it an ordinary bundle.
bool IsBundleSCABundle(const platform::Services& services, std::string_view appPath);

// The track's unified-app installer configuration,
// "/Library/Application Support/Korvath/Quillar/<track>/SupportFiles/
// Preferences/com.korvath.quillar.scainstaller.plist", when a file is there.
// An empty track leaves its component out.
std::optional<std::string> GetSCAConfigPlist(const platform::Services& services,
                                             const std::optional<std::string>& trackName);

// "bIsSingleClientApp" of the track's configuration; false unless a number.
bool IsSCAClientApp(const platform::Services& services,
                    const std::optional<std::string>& trackName);
// "bIsSCQuilAppInstalled" of the track's configuration: editor mode.
bool IsSCAClientQuilMode(const platform::Services& services,
                         const std::optional<std::string>& trackName);

// Whether macOS is at least 10.12; asked once, then kept for the process.
bool IsAppleOSX15orHigher(const platform::Services& services);

}  // namespace InstallerUils

// Whether macOS is at least 10.15; asked once, then kept for the process.
bool IsAppleOSXCatalinaOrHigher(const platform::Services& services);

// Sets "ProductSource" in the property list at `filePath`, keeping its other
// entries and creating the file and its folders when missing. True when the
// file was written.
bool updateProductSource(const platform::Services& services, std::string_view filePath,
                         const std::optional<std::string>& source);

// Copies the listed sub-keys of the dictionary under `prefKey` from one
// product's user preferences to the other's, never replacing a value the
// destination has. Only the Perusa and Quillar Pro domains take part. True
// when the source dictionary exists and the merge was attempted.
bool MigrateUserPrefs(const platform::Services& services, std::string_view sourceDomain,
                      std::string_view destinationDomain, std::string_view prefKey,
                      const std::vector<std::string>& subKeys);

// "/Library/Application Support/Korvath/Quillar/<track>/Preferences/
// com.korvath.quillar.installinfo.plist", whether or not it exists.
std::optional<std::string> GetPlistPathForNonPersistentInstallerData(
    const platform::Services& services, const std::optional<std::string>& trackName);
