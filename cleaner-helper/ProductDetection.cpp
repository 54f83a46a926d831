// Which other copies of the products are installed.
#include "cleaner-helper/TFRemoverTool.h"

// The answer is fixed and nothing is looked up, so callers take another valid copy to be present.
bool TFRemoverTool::isAnotherValidProductInstalledForChromeExtension() {
  logReached("isAnotherValidProductInstalledForChromeExtension");
  return true;
}

bool TFRemoverTool::isAnotherValidProductInstalledForBetaChromeExtension() {
  logReached("isAnotherValidProductInstalledForBetaChromeExtension");
  return true;
}

bool TFRemoverTool::isQuillarFromAnotherTrackInstalled() {
  logReached("isQuillarFromAnotherTrackInstalled");
  return false;
}

// Names no owner whatever is installed; callers must cope with the empty optional.
std::optional<std::string> TFRemoverTool::getNewOwnerAppForCommonComponents() {
  logReached("getNewOwnerAppForCommonComponents");
  return std::nullopt;
}

// Gives 0 for any text, so the result says nothing about the argument.
int TFRemoverTool::getMajorVersionFrom(std::string_view) {
  logReached("getMajorVersionFrom");
  return 0;
}

std::optional<std::string> TFRemoverTool::getVersionFor(const platform::plist::Dictionary&) {
  logReached("getVersionFor");
  return std::nullopt;
}

// Opens no bundle, even for a path that holds one.
std::optional<platform::Bundle> TFRemoverTool::getBundleFor(std::string_view) {
  logReached("getBundleFor");
  return std::nullopt;
}
