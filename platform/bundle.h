// Application bundles: "<X>.app/Contents/Info.plist" and its resources.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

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
  static std::optional<Bundle> open(FileSystem& files, std::string_view path);

  const std::string& bundlePath() const { return path_; }
  const plist::Dictionary& infoDictionary() const { return info_; }
  std::optional<std::string> infoString(std::string_view key) const;
  std::optional<std::string> bundleIdentifier() const;
  // "<bundle>/Contents/Resources" and "<bundle>/Contents/Frameworks".
  std::string resourcePath() const;
  std::string privateFrameworksPath() const;
  // The translation of `key` in "Resources/<lang>.lproj/Localizable.strings"
  // (English first); the key itself when there is none.
  std::string localizedString(std::string_view key) const;

 private:
  Bundle(FileSystem& files, std::string path, plist::Dictionary info)
      : files_(&files), path_(std::move(path)), info_(std::move(info)) {}

  FileSystem* files_;
  std::string path_;
  plist::Dictionary info_;
  // Loaded on the first lookup, kept for the bundle's life.
  mutable std::optional<std::map<std::string, std::string>> localizedStrings_;
};

}  // namespace platform
