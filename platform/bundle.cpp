/*
 * Finds the application bundle around an executable, opens a bundle folder, and answers lookups in
 * its Info dictionary and localized resources. Opening reads the property list once and turns the
 * language tags into ".lproj" folder names, which both localized lookups then share. Text lookups
 * merge the string tables of all candidate folders into one cached map, while file lookups settle
 * on a single language folder and then fall back to English. Missing or unreadable data gives an
 * empty dictionary, the key itself or no value, not an error.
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

// Letters, digits, "-" and "_": never a path of its own.
bool isLanguageTag(std::string_view tag) {
  // The tag becomes part of a folder name, so one with "/" or "." is rejected, and so is an empty
  // one, for which all_of alone would answer true.
  return !tag.empty() && std::all_of(tag.begin(), tag.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// English, the fallback of every lookup.
constexpr std::string_view kEnglishFolders[] = {"en.lproj", "English.lproj", "Base.lproj"};

// The person's languages in their order, each with its region and then
// without.
std::vector<std::string> languageFolders(const std::vector<std::string>& languages) {
  std::vector<std::string> folders;
  for (const std::string& language : languages) {
    if (!isLanguageTag(language)) continue;
    std::string underscored = language;
    std::replace(underscored.begin(), underscored.end(), '-', '_');
    // "zh-Hant-TW" gives "zh-Hant-TW", "zh_Hant_TW" and "zh"; the middle form "zh-Hant" is not
    // tried. Without "_" find returns npos and substr keeps the whole name, so "de" gives three
    // equal names, of which the check below keeps one.
    for (const std::string& name :
         {language, underscored, underscored.substr(0, underscored.find('_'))}) {
      const std::string folder = name + ".lproj";
      if (std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(folder);
    }
  }
  return folders;
}

// Those, then English.
std::vector<std::string> lookupOrder(const std::vector<std::string>& languageFolders) {
  std::vector<std::string> folders = languageFolders;
  // An English folder the person already listed keeps its earlier place: "en", "de" gives en, de,
  // English, Base.
  for (std::string_view english : kEnglishFolders)
    if (std::find(folders.begin(), folders.end(), english) == folders.end())
      folders.emplace_back(english);
  return folders;
}

// One table for every key: a key takes its translation from the first
// localization that has one. Unreadable tables are passed over.
std::map<std::string, std::string> loadLocalizedStrings(FileSystem& files,
                                                        const std::string& resources,
                                                        const std::vector<std::string>& folders) {
  std::map<std::string, std::string> merged;
  for (const std::string& folder : folders) {
    const std::string file =
        path::appendingComponent(path::appendingComponent(resources, folder), kStringsFileName);
    Result<std::vector<std::uint8_t>> bytes = files.readBytes(file, kMaximumStringsTableSize);
    if (!bytes) continue;
    auto table = parseStringsTable(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!table) continue;
    merged.merge(*table);  // keeps the entries already present
  }
  return merged;
}

}  // namespace

std::optional<std::string> applicationBundleOfExecutable(std::string_view executablePath) {
  // Works on the text of the path alone: "/A/X.app/Contents/MacOS/X" is cut to
  // "/A/X.app/Contents/MacOS", "/A/X.app/Contents" and "/A/X.app", and the names of all three must
  // fit.
  const std::string macOSFolder = path::deletingLastComponent(executablePath);
  const std::string contentsFolder = path::deletingLastComponent(macOSFolder);
  const std::string bundle = path::deletingLastComponent(contentsFolder);
  if (path::lastComponent(macOSFolder) != "MacOS" ||
      path::lastComponent(contentsFolder) != "Contents" || path::extension(bundle) != "app")
    return std::nullopt;
  return bundle;
}

std::optional<Bundle> Bundle::open(FileSystem& files, std::string_view path,
                                   std::vector<std::string> languages) {
  if (!files.isDirectory(path)) return std::nullopt;
  std::string bundlePath(path::withoutTrailingSlashes(path));
  plist::Dictionary info;
  Result<plist::Parsed> parsed =
      plist::readFile(files, path::appendingComponent(bundlePath, "Contents/Info.plist"));
  // A list whose top object is not a dictionary leaves `info` empty, just as a failed read does.
  if (parsed && parsed->value.isDictionary()) info = std::move(*parsed->value.asDictionary());
  return Bundle(files, std::move(bundlePath), std::move(info), languageFolders(languages));
}

std::optional<std::string> Bundle::infoString(std::string_view key) const {
  auto it = info_.find(std::string(key));
  // A missing key and a value of another type give the same answer.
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
  // An empty map also counts as loaded, so a bundle without tables is not read again at each
  // lookup.
  if (!localizedStrings_)
    localizedStrings_ =
        loadLocalizedStrings(*files_, resourcePath(), lookupOrder(languageFolders_));
  auto it = localizedStrings_->find(std::string(key));
  return it == localizedStrings_->end() ? std::string(key) : it->second;
}

std::optional<std::string> Bundle::localizedResourcePath(std::string_view name) const {
  const auto fileIn = [&](std::string_view folder) -> std::optional<std::string> {
    const std::string path =
        path::appendingComponent(path::appendingComponent(resourcePath(), folder), name);
    if (files_->exists(path) && !files_->isDirectory(path)) return path;
    return std::nullopt;
  };
  // Only the first existing folder counts. With "fr" and "de" both present and the file only in
  // "de", the search goes on to English, not to "de"; localizedString, by contrast, would look in
  // both.
  const auto read = std::find_if(
      languageFolders_.begin(), languageFolders_.end(), [&](const std::string& folder) {
        return files_->isDirectory(path::appendingComponent(resourcePath(), folder));
      });
  if (read != languageFolders_.end())
    if (auto path = fileIn(*read)) return path;
  for (std::string_view english : kEnglishFolders)
    if (auto path = fileIn(english)) return path;
  return std::nullopt;
}

}  // namespace platform
