// The per-removal uninstall log: made in the temporary folder, written by
// every removal step, then moved read-only into "/Library/Application
// Support", where the helper service folds it into the shared log.
#include "cleaner-helper/TFRemoverTool.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/system_log.h"

namespace {

namespace files = platform::files;
namespace path = platform::path;

constexpr std::string_view kLogNameTemplate = "Uninst-XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kLogExtension = "log";
// The extension and its dot.
constexpr int kLogSuffixLength = 4;
constexpr std::uint32_t kReadOnlyForEveryone = 0444;

// An uninstall log left by an earlier removal: "Uninst-" anywhere on its way
// below `folder`, "log" as its extension.
bool isUninstallLog(const std::string& relativePath) {
  return path::extension(relativePath) == kLogExtension &&
         relativePath.find("Uninst-") != std::string::npos;
}

void removeUninstallLogsBelow(platform::FileSystem& files, const std::string& folder) {
  const auto entries = files.walk(folder);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!isUninstallLog(entry.relativePath)) continue;
    static_cast<void>(files.removeItem(path::appendingComponent(folder, entry.relativePath)));
  }
}

}  // namespace

void TFRemoverTool::createTemporaryLogFile() {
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
      path::appendingComponent(temporaryFolder, kLogNameTemplate), kLogExtension);
  logFD = &services_.files.standardOutput();
  auto created = services_.files.createUniqueFile(logTemplate, kLogSuffixLength);
  if (!created) {
    services_.systemLog.writeFormat("Issue in getting file fd, err: {%d, %s}",
                                    created.error().systemCode(),
                                    created.error().localizedDescription());
    tempLogPath = logTemplate;
    return;
  }
  logFile_ = std::move(created->stream);
  logFD = logFile_.get();
  tempLogPath = created->path;
}

void TFRemoverTool::closeTemporaryLogFile() {
  if (!logFD || logFD->isStandardOutput()) return;
  static_cast<void>(logFD->close());

  const auto applicationSupport = services_.files.localApplicationSupportDirectory(true);
  if (!applicationSupport) {
    services_.systemLog.writeFormat("Error while trying to get application support directory: %@",
                                    applicationSupport.error().localizedDescription());
  } else {
    const std::string destination =
        path::appendingComponent(*applicationSupport, path::lastComponent(tempLogPath));
    const auto moved = services_.files.moveItem(tempLogPath, destination);
    if (moved) {
      tempLogPath = destination;
      static_cast<void>(changeAttributesOfTempLogFile());
      return;
    }
    services_.systemLog.writeFormat("Error while trying to move log file to %@ from %@, err: %@",
                                    destination, tempLogPath, moved.error().localizedDescription());
  }
  services_.systemLog.writeFormat("Removing file %@ due to preceding error", tempLogPath);
  static_cast<void>(services_.files.removeItem(tempLogPath));
}

bool TFRemoverTool::changeAttributesOfTempLogFile() {
  if (services_.files.setPermissions(tempLogPath, kReadOnlyForEveryone)) return true;
  services_.systemLog.write("Error in trying to set attributes of log file to read-only");
  const auto removed = services_.files.removeItem(tempLogPath);
  if (!removed) {
    services_.systemLog.writeFormat("Error in trying to remove log file at %@, error: %@",
                                    tempLogPath, removed.error().localizedDescription());
  }
  return false;
}

std::string TFRemoverTool::localizedStatus(std::string_view key) const {
  if (!_theUninstallerAppBundle) return std::string(key);
  return _theUninstallerAppBundle->localizedString(key);
}

void TFRemoverTool::writeToLog(std::string_view text) {
  files::OutputStream& stream = logFD ? *logFD : services_.files.standardOutput();
  // A failed write has nowhere better to be reported than the log itself.
  static_cast<void>(stream.write(text));
}

void TFRemoverTool::logStatus(std::string_view key, std::string_view path) {
  logFormat(uninstall_log::kStatusLine, localizedStatus(key), path);
}
