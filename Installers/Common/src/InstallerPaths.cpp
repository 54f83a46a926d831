/*
 * Builds the paths of two property lists that belong to one track of the editor. Both come from
 * one helper, which appends the fixed folders, the track and the remaining components to the local
 * application support directory. The configuration path is handed out only when a file is there;
 * the install data path is not checked, so getting one does not mean the file exists.
 */
#include <initializer_list>

#include "Installers/Common/src/InstallerUtils.h"
#include "platform/files.h"
#include "platform/path.h"

namespace {

namespace path = platform::path;

// "<local application support>/Korvath/Quillar/<track>/<components>".
std::optional<std::string> trackSupportPath(const platform::Services& services,
                                            std::string_view trackName,
                                            std::initializer_list<std::string_view> components) {
  platform::Result<std::string> support = services.files.localApplicationSupportDirectory(false);
  // Without the support directory there is no base to build on, and both callers pass the none on.
  if (!support) return std::nullopt;
  std::string result = *support;
  for (std::string_view component : {std::string_view("Korvath"), std::string_view("Quillar"),
                                     trackName})
    result = path::appendingComponent(result, component);
  for (std::string_view component : components) result = path::appendingComponent(result, component);
  return result;
}

}  // namespace

namespace InstallerUils {

std::optional<std::string> GetSCAConfigPlist(const platform::Services& services,
                                             const std::optional<std::string>& trackName) {
  if (!trackName) return std::nullopt;
  std::optional<std::string> config =
      trackSupportPath(services, *trackName,
                       {"SupportFiles", "Preferences", "com.korvath.quillar.scainstaller.plist"});
  // A folder of that name counts as no configuration, so a caller gets only a path that was a file
  // when checked.
  if (!config || !services.files.exists(*config) || services.files.isDirectory(*config))
    return std::nullopt;
  return config;
}

}  // namespace InstallerUils

std::optional<std::string> GetPlistPathForNonPersistentInstallerData(
    const platform::Services& services, const std::optional<std::string>& trackName) {
  if (!trackName) return std::nullopt;
  return trackSupportPath(services, *trackName,
                          {"Preferences", "com.korvath.quillar.installinfo.plist"});
}
