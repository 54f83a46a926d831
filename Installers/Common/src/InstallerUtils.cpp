/*
 * Answers yes-or-no questions about an editor installation and about the running macOS. The
 * installation answers come from flags in property lists, either the bundle's own or the track's
 * configuration, and are read anew on each call. The system version answers are computed once and
 * kept in two globals that have no lock.
 */
#include "Installers/Common/src/InstallerUtils.h"

#include "platform/bundle.h"
#include "platform/plist.h"
#include "platform/system_version.h"

namespace {

namespace plist = platform::plist;

bool isTrueNumber(const plist::Value* value) {
  // A missing entry and a value with no number reading both count as false.
  return value && value->numberBoolValue().value_or(false);
}

// No track, no configuration file, an unreadable file and a missing key all give false, so a
// caller cannot tell "off" from "not known".
bool configurationFlag(const platform::Services& services,
                       const std::optional<std::string>& trackName, std::string_view key) {
  std::optional<std::string> config = InstallerUils::GetSCAConfigPlist(services, trackName);
  if (!config) return false;
  platform::Result<plist::Parsed> contents = plist::readFile(services.files, *config);
  // find() answers none for anything but a dictionary.
  return contents && isTrueNumber(contents->value.find(key));
}

struct CachedAnswer {
  bool value = false;
  // Kept apart from the value so that a "false" answer is remembered too and not asked for again.
  bool computed = false;
};

// Unlocked: every caller runs on the main thread.
CachedAnswer gIsAtLeastSierra;
// Each version question needs a cache of its own, since answerOnce() does not record which version
// an answer was for.
CachedAnswer gIsAtLeastCatalina;

bool answerOnce(const platform::Services& services, CachedAnswer& answer,
                platform::OperatingSystemVersion version) {
  if (!answer.computed) {
    answer.value = services.systemVersion.isOperatingSystemAtLeastVersion(version);
    answer.computed = true;
  }
  return answer.value;
}

}  // namespace

namespace InstallerUils {

bool IsBundleSCABundle(const platform::Services& services, std::string_view appPath) {
  std::optional<platform::Bundle> bundle = platform::Bundle::open(services.files, appPath);
  // A path that does not open as a bundle is reported as not unified, the same as an ordinary
  // bundle.
  if (!bundle) return false;
  const plist::Dictionary& info = bundle->infoDictionary();
  const auto marker = info.find("QuilSCA");
  return marker != info.end() && isTrueNumber(&marker->second);
}

bool IsSCAClientApp(const platform::Services& services,
                    const std::optional<std::string>& trackName) {
  return configurationFlag(services, trackName, "bIsSingleClientApp");
}

bool IsSCAClientQuilMode(const platform::Services& services,
                         const std::optional<std::string>& trackName) {
  return configurationFlag(services, trackName, "bIsSCQuilAppInstalled");
}

// Despite its name it has always asked for 10.12, and keeps doing so.
bool IsAppleOSX15orHigher(const platform::Services& services) {
  return answerOnce(services, gIsAtLeastSierra, {10, 12, 0});
}

}  // namespace InstallerUils

bool IsAppleOSXCatalinaOrHigher(const platform::Services& services) {
  return answerOnce(services, gIsAtLeastCatalina, {10, 15, 0});
}
