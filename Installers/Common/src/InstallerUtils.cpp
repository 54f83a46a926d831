#include "Installers/Common/src/InstallerUtils.h"

#include "platform/bundle.h"
#include "platform/plist.h"
#include "platform/system_version.h"

namespace {

namespace plist = platform::plist;

bool isTrueNumber(const plist::Value* value) {
  return value && value->numberBoolValue().value_or(false);
}

bool configurationFlag(const std::optional<std::string>& trackName, std::string_view key) {
  std::optional<std::string> config = InstallerUils::GetSCAConfigPlist(trackName);
  if (!config) return false;
  platform::Result<plist::Parsed> contents = plist::readFile(*config);
  // find() answers none for anything but a dictionary.
  return contents && isTrueNumber(contents->value.find(key));
}

struct CachedAnswer {
  bool value = false;
  bool computed = false;
};

// Unlocked: every caller runs on the main thread.
CachedAnswer gIsAtLeastSierra;
CachedAnswer gIsAtLeastCatalina;

bool answerOnce(CachedAnswer& answer, platform::OperatingSystemVersion version) {
  if (!answer.computed) {
    answer.value = platform::isOperatingSystemAtLeastVersion(version);
    answer.computed = true;
  }
  return answer.value;
}

}  // namespace

namespace InstallerUils {

bool IsBundleSCABundle(std::string_view appPath) {
  std::optional<platform::Bundle> bundle = platform::Bundle::open(appPath);
  if (!bundle) return false;
  const plist::Dictionary& info = bundle->infoDictionary();
  const auto marker = info.find("QuilSCA");
  return marker != info.end() && isTrueNumber(&marker->second);
}

bool IsSCAClientApp(const std::optional<std::string>& trackName) {
  return configurationFlag(trackName, "bIsSingleClientApp");
}

bool IsSCAClientQuilMode(const std::optional<std::string>& trackName) {
  return configurationFlag(trackName, "bIsSCQuilAppInstalled");
}

// Despite its name it has always asked for 10.12, and keeps doing so.
bool IsAppleOSX15orHigher() { return answerOnce(gIsAtLeastSierra, {10, 12, 0}); }

}  // namespace InstallerUils

bool IsAppleOSXCatalinaOrHigher() { return answerOnce(gIsAtLeastCatalina, {10, 15, 0}); }
