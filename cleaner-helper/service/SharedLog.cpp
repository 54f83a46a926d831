#include "cleaner-helper/service/SharedLog.h"

namespace {

constexpr std::uint32_t kLogMode = 0644;
// Somebody who keeps planting things at the path between our attempts
// gets no log rather than a hung helper.
constexpr int kOpenAttempts = 3;

}  // namespace

void SharedLog::append(std::string_view text) {
  if (!stream_ && !open()) return reportFailure("it could not be opened as the helper's own file");
  if (auto written = stream_->write(text); !written)
    reportFailure(written.error().localizedDescription());
}

void SharedLog::reportFailure(const std::string& description) {
  if (failureReported_) return;
  failureReported_ = true;
  services_.systemLog.writeFormat(
      "CleanerHelper: Could not write the log %@: %@; its later entries may be lost",
      kSharedLogPath, description);
}

bool SharedLog::open() {
  platform::FileSystem& files = services_.files;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    auto opened = files.openForAppending(kSharedLogPath, kLogMode);
    if (opened && isOurs(opened->attributes)) {
      stream_ = std::move(opened->stream);
      return true;
    }
    // A fresh file renamed over whatever is there; a folder cannot be
    // renamed over and goes first.
    if (!files.writeAtomically(kSharedLogPath, "", kLogMode)) {
      static_cast<void>(files.removeItem(kSharedLogPath));
    }
  }
  return false;
}

bool SharedLog::isOurs(const platform::files::FileAttributes& file) const {
  return file.type == platform::files::FileType::Regular && file.linkCount == 1 &&
         file.ownerId == services_.processes.currentUserId();
}
