/*
 * Opens a bundle folder and answers questions about its Info dictionary, its paths and its
 * translated strings. Bundle::open reads the property list once, while the translations wait until
 * localizedString first needs them and are then merged from the .lproj folders into a single
 * table. Only a path that is not a directory prevents opening; unreadable contents lead to missing
 * values or to the key itself.
 */
#include "platform/bundle.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/strings_table.h"

namespace platform {
namespace {

constexpr std::string_view kStringsFileName = "Localizable.strings";

// English first, then the base localization, then the rest by name.
std::vector<std::string> localizationFolders(FileSystem& files, const std::string& resources) {
  // These names are tried without checking that they exist: a missing folder merely fails the
  // later read and is passed over. They also remain the fallback when the listing fails.
  std::vector<std::string> ordered = {"en.lproj", "English.lproj", "Base.lproj"};
  Result<std::vector<std::string>> entries = files.listDirectory(resources);
  if (!entries) return ordered;
  for (const std::string& name : *entries) {
    if (path::extension(name) == "lproj" &&
        std::find(ordered.begin(), ordered.end(), name) == ordered.end())
      ordered.push_back(name);
  }
  return ordered;
}

// One table for every key: a key takes its translation from the first
// localization that has one. Unreadable tables are passed over.
std::map<std::string, std::string> loadLocalizedStrings(FileSystem& files,
                                                        const std::string& resources) {
  std::map<std::string, std::string> merged;
  for (const std::string& folder : localizationFolders(files, resources)) {
    const std::string file =
        path::appendingComponent(path::appendingComponent(resources, folder), kStringsFileName);
    Result<std::vector<std::uint8_t>> bytes = files.readBytes(file, kMaximumStringsTableSize);
    if (!bytes) continue;
    auto table = parseStringsTable(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!table) continue;
    // Folder order therefore decides: if English has "Open" and a later French table has "Open"
    // and "Close", "Open" stays English and "Close" comes from French.
    merged.merge(*table);  // keeps the entries already present
  }
  return merged;
}

}  // namespace

// Works on the path text alone and never looks at the disk. For
// "/Applications/X.app/Contents/MacOS/X" the three steps up give the MacOS folder, Contents and
// "/Applications/X.app".
std::optional<std::string> applicationBundleOfExecutable(std::string_view executablePath) {
  const std::string macOSFolder = path::deletingLastComponent(executablePath);
  const std::string contentsFolder = path::deletingLastComponent(macOSFolder);
  const std::string bundle = path::deletingLastComponent(contentsFolder);
  if (path::lastComponent(macOSFolder) != "MacOS" ||
      path::lastComponent(contentsFolder) != "Contents" || path::extension(bundle) != "app")
    return std::nullopt;
  return bundle;
}

std::optional<Bundle> Bundle::open(FileSystem& files, std::string_view path) {
  if (!files.isDirectory(path)) return std::nullopt;
  std::string bundlePath(path::withoutTrailingSlashes(path));
  plist::Dictionary info;
  Result<plist::Parsed> parsed =
      plist::readFile(files, path::appendingComponent(bundlePath, "Contents/Info.plist"));
  // A list whose root is not a dictionary, such as an array, leaves info empty just as a failed
  // read does. The parsed value is local, so its dictionary can be moved out.
  if (parsed && parsed->value.isDictionary()) info = std::move(*parsed->value.asDictionary());
  return Bundle(files, std::move(bundlePath), std::move(info));
}

// A missing key and a value of another type, such as a number, both give none, so callers cannot
// tell them apart.
std::optional<std::string> Bundle::infoString(std::string_view key) const {
  auto it = info_.find(std::string(key));
  if (it == info_.end() || !it->second.isString()) return std::nullopt;
  return *it->second.asString();
}

std::optional<std::string> Bundle::bundleIdentifier() const {
  return infoString("CFBundleIdentifier");
}

std::string Bundle::resourcePath() const {
  return path::appendingComponent(path_, "Contents/Resources");
}

std::string Bundle::privateFrameworksPath() const {
  return path::appendingComponent(path_, "Contents/Frameworks");
}

std::string Bundle::localizedString(std::string_view key) const {
  // Even an empty result fills the optional, so a bundle without tables is not searched again.
  // This const method writes the cache without a lock, so threads sharing a bundle must
  // synchronize their calls.
  if (!localizedStrings_) localizedStrings_ = loadLocalizedStrings(*files_, resourcePath());
  auto it = localizedStrings_->find(std::string(key));
  return it == localizedStrings_->end() ? std::string(key) : it->second;
}

}  // namespace platform
