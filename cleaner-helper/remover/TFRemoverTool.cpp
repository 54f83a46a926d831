#include "cleaner-helper/remover/TFRemoverTool.h"

#include "platform/path.h"
#include "protocol/CleanerRequest.h"

std::optional<std::string> currentTrackName;

std::optional<std::string> QuillarProductFolderName(const std::optional<std::string>& track) {
  if (!track || track->empty()) return std::nullopt;
  if (*track == "11") return std::string("Korvath Quillar XI Pro");
  return platform::format("Korvath Quillar %@", *track);
}

void TFRemoverTool::setAppPath(const std::string& path) {
  if (path == target_.appPath) return;
  target_.appPath = path;
  target_.parentPath = platform::path::deletingLastComponent(path);
}

void TFRemoverTool::setUninstallerAppBundle(const std::string& cleanerPath) {
  if (cleanerFiles_ && cleanerFiles_->isBundle(cleanerPath) && !cleanerFiles_->isSealed()) {
    _theUninstallerAppBundle.reset();
    return;
  }
  _theUninstallerAppBundle = platform::Bundle::open(cleanerFiles(), cleanerPath);
}

void TFRemoverTool::trustThrough(CopyTrust& trust, platform::FileSystem& files) {
  trust_ = &trust;
  trusted_ = std::make_unique<platform::Services>(platform::withFiles(services_, files));
}

std::optional<std::string> TFRemoverTool::copyKeepingTheTrack() const {
  if (!staying_ || !currentTrackName || currentTrackName->empty()) return std::nullopt;
  return staying_->ofTrack(cleaner::kEditorBundleIdentifier, *currentTrackName);
}
