#include "cleaner-helper/remover/UninstallLog.h"

#include "cleaner-helper/remover/UninstallLogLines.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/system_log.h"

namespace {

namespace files = platform::files;
namespace path = platform::path;

constexpr std::string_view kLogNameRandomPart = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kLogExtension = "log";
// The extension and its dot.
constexpr int kLogSuffixLength = 4;
constexpr std::uint32_t kReadOnlyForEveryone = 0444;

void removeUninstallLogsBelow(platform::FileSystem& files, const std::string& folder) {
  const auto entries = files.walk(folder);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!IsSweptUninstallLogPath(entry.relativePath)) continue;
    static_cast<void>(files.removeItem(path::appendingComponent(folder, entry.relativePath)));
  }
}

}  // namespace

bool IsUninstallLogPath(std::string_view relativePath) {
  return path::extension(relativePath) == kLogExtension &&
         relativePath.find(kUninstallLogPrefix) != std::string_view::npos;
}

bool IsSweptUninstallLogPath(std::string_view relativePath) {
  const std::string_view top = relativePath.substr(0, relativePath.find('/'));
  return top != kKeptRunsFolder && IsUninstallLogPath(relativePath);
}

void UninstallLog::create() {
  writeFailureReported_ = false;
  const auto applicationSupport = services_.files.localApplicationSupportDirectory(false);
  if (!applicationSupport) {
    services_.systemLog.writeFormat(
        "Error in getting application support directory path, error: %@",
        applicationSupport.error().localizedDescription());
  }
  std::string temporaryFolder = services_.files.temporaryDirectory();
  if (temporaryFolder.empty()) temporaryFolder = "/tmp";

  if (applicationSupport) removeUninstallLogsBelow(services_.files, *applicationSupport);
  removeUninstallLogsBelow(services_.files, temporaryFolder);

  const std::string logTemplate = path::appendingExtension(
      path::appendingComponent(temporaryFolder,
                               std::string(kUninstallLogPrefix) + std::string(kLogNameRandomPart)),
      kLogExtension);
  stream = &services_.files.standardOutput();
  auto created = services_.files.createUniqueFile(logTemplate, kLogSuffixLength);
  if (!created) {
    services_.systemLog.writeFormat("Issue in getting file fd, err: {%d, %s}",
                                    created.error().systemCode(),
                                    created.error().localizedDescription());
    filePath = logTemplate;
    return;
  }
  file_ = std::move(created->stream);
  stream = file_.get();
  filePath = created->path;
}

void UninstallLog::close() {
  if (!stream || stream->isStandardOutput()) return;
  // A buffered stream meets a full disk here, if not before.
  if (auto closed = stream->close(); !closed) reportWriteFailure(closed.error());

  const auto applicationSupport = services_.files.localApplicationSupportDirectory(true);
  if (!applicationSupport) {
    services_.systemLog.writeFormat("Error while trying to get application support directory: %@",
                                    applicationSupport.error().localizedDescription());
  } else {
    const std::string destination =
        path::appendingComponent(*applicationSupport, path::lastComponent(filePath));
    const auto moved = services_.files.moveItem(filePath, destination);
    if (moved) {
      filePath = destination;
      static_cast<void>(makeReadOnly());
      return;
    }
    services_.systemLog.writeFormat("Error while trying to move log file to %@ from %@, err: %@",
                                    destination, filePath, moved.error().localizedDescription());
  }
  services_.systemLog.writeFormat("Removing file %@ due to preceding error", filePath);
  static_cast<void>(services_.files.removeItem(filePath));
}

bool UninstallLog::makeReadOnly() {
  if (services_.files.setPermissions(filePath, kReadOnlyForEveryone)) return true;
  services_.systemLog.write("Error in trying to set attributes of log file to read-only");
  const auto removed = services_.files.removeItem(filePath);
  if (!removed) {
    services_.systemLog.writeFormat("Error in trying to remove log file at %@, error: %@", filePath,
                                    removed.error().localizedDescription());
  }
  return false;
}

std::string UninstallLog::localizedStatus(std::string_view key) const {
  if (!statusWords_) return std::string(key);
  return statusWords_->localizedString(key);
}

void UninstallLog::write(std::string_view text) {
  files::OutputStream& out = stream ? *stream : services_.files.standardOutput();
  if (auto written = out.write(text); !written) reportWriteFailure(written.error());
}

void UninstallLog::reportWriteFailure(const platform::Error& error) {
  // Once: on a full disk every later line fails the same way.
  if (writeFailureReported_) return;
  writeFailureReported_ = true;
  services_.systemLog.writeFormat(
      "CleanerHelper: Could not write the uninstall log %@: %@; some of its lines are lost",
      filePath, error.localizedDescription());
}

void UninstallLog::writeStatus(std::string_view key, std::string_view item) {
  writeFormat(uninstall_log::kStatusLine, localizedStatus(key), item);
}

void UninstallLog::writeRemovalError(std::string_view item, std::string_view description) {
  writeFormat(uninstall_log::kRemovalErrorLine, localizedStatus(uninstall_log::kErrorRemovingFile),
              item, localizedStatus(uninstall_log::kError), description);
}
