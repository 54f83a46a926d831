// Application bundles: "<X>.app/Contents/Info.plist" and its resources.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plist.h"

namespace platform {

class FileSystem;

// "<X>.app" when `executablePath` lies at "<X>.app/Contents/MacOS/<file>",
// as an application's main executable does.
std::optional<std::string> applicationBundleOfExecutable(std::string_view executablePath);

class Bundle {
 public:
  // A bundle opens at any existing folder; its Info dictionary is empty when
  // "Contents/Info.plist" is missing or unreadable.
  // The bundle reads its resources through `files`, which must outlive it.
  // Its localized resources are looked up in `languages` (the person's,
  // most preferred first, as language tags: "de-CH", "de", "fr"), then in
  // English, the fallback: "<lang>.lproj" for "de-CH" is "de-CH.lproj",
  // "de_CH.lproj", then "de.lproj"; English is "en.lproj", "English.lproj",
  // then "Base.lproj".
  static std::optional<Bundle> open(FileSystem& files, std::string_view path,
                                    std::vector<std::string> languages = {});

  const std::string& bundlePath() const { return path_; }
  const plist::Dictionary& infoDictionary() const { return info_; }
  std::optional<std::string> infoString(std::string_view key) const;
  std::optional<std::string> bundleIdentifier() const;
  // "<bundle>/Contents/Resources" and "<bundle>/Contents/Frameworks".
  std::string resourcePath() const;
  std::string privateFrameworksPath() const;
  // The translation of `key` in "Resources/<lang>.lproj/Localizable.strings"
  // of the first localization that has one; the key itself when none has.
  std::string localizedString(std::string_view key) const;
  // "Resources/<lang>.lproj/<name>" in the localization a person reads:
  // the first of their languages that the bundle has a folder for, else
  // English; English's when that localization lacks the file; none when
  // English lacks it too.
  std::optional<std::string> localizedResourcePath(std::string_view name) const;

 private:
  Bundle(FileSystem& files, std::string path, plist::Dictionary info,
         std::vector<std::string> languageFolders)
      : files_(&files),
        path_(std::move(path)),
        info_(std::move(info)),
        languageFolders_(std::move(languageFolders)) {}

  FileSystem* files_;
  std::string path_;
  plist::Dictionary info_;
  // The ".lproj" folders of the person's languages, in their order; the
  // English ones follow them.
  std::vector<std::string> languageFolders_;
  // Loaded on the first lookup, kept for the bundle's life.
  mutable std::optional<std::map<std::string, std::string>> localizedStrings_;
};

}  // namespace platform
