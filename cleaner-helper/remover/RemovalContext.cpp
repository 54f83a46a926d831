#include "cleaner-helper/remover/RemovalContext.h"

#include "platform/path.h"
#include "protocol/CleanerRequest.h"

std::optional<std::string> CopyBeingRemoved::knownTrack() const {
  if (!track || track->empty()) return std::nullopt;
  return track;
}

void RemovalContext::trustThrough(CopyTrust& trust, platform::FileSystem& files) {
  trust_ = &trust;
  trusted_ = std::make_unique<platform::Services>(platform::withFiles(services_, files));
}

platform::FileSystem& RemovalContext::cleanerFiles() const {
  return cleanerFiles_ ? static_cast<platform::FileSystem&>(*cleanerFiles_) : services_.files;
}

void RemovalContext::setAppPath(const std::string& path) {
  if (path == copy.target.appPath) return;
  copy.target.appPath = path;
  copy.target.parentPath = platform::path::deletingLastComponent(path);
}

void RemovalContext::setUninstallerAppBundle(const std::string& cleanerPath) {
  if (cleanerFiles_ && cleanerFiles_->isBundle(cleanerPath) && !cleanerFiles_->isSealed()) {
    cleanerBundle_.reset();
    return;
  }
  cleanerBundle_ = platform::Bundle::open(cleanerFiles(), cleanerPath);
}

std::optional<std::string> RemovalContext::stayingCopyOfTheTrack() const {
  const auto track = copy.knownTrack();
  if (!staying_ || !track) return std::nullopt;
  return staying_->ofTrack(cleaner::kEditorBundleIdentifier, *track);
}
