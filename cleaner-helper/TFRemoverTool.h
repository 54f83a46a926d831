// The product remover: removes installed copies of the editor product and
// settles the components they share with the copies that stay. One object
// serves every removal of one request.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cleaner-helper/RemovalTarget.h"
#include "cleaner-helper/UninstallLog.h"
#include "cleaner-helper/UninstallLogLines.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/string_format.h"

// The track of the editor copy being removed ("11" for major version 11,
// else its "TrackName"). Process-wide: every removal step and the Office
// hooks read it, and it keeps its value after the removal.
extern std::optional<std::string> currentTrackName;

// The folder an editor copy of `track` is installed in: "Korvath Quillar XI
// Pro" for version 11, "Korvath Quillar <track>" otherwise; none without a
// track.
std::optional<std::string> QuillarProductFolderName(const std::optional<std::string>& track);

class TFRemoverTool {
 public:
  explicit TFRemoverTool(const platform::Services& services)
      : services_(services), uninstallLog_(services, _theUninstallerAppBundle) {}
  TFRemoverTool(const TFRemoverTool&) = delete;
  TFRemoverTool& operator=(const TFRemoverTool&) = delete;

  // Keeps `theAppParentPath` in step with the copy being removed.
  void setAppPath(const std::string& path);
  // The cleaner tool's bundle at `cleanerPath`, none when nothing is there:
  // the source of the status words, the file lists and the deployment library.
  void setUninstallerAppBundle(const std::string& cleanerPath);
  const std::optional<platform::Bundle>& uninstallerAppBundle() const {
    return _theUninstallerAppBundle;
  }

  // --- The uninstall log (UninstallLog.h)

  void createTemporaryLogFile() { uninstallLog_.create(); }
  void closeTemporaryLogFile() { uninstallLog_.close(); }
  bool changeAttributesOfTempLogFile() { return uninstallLog_.makeReadOnly(); }
  std::string localizedStatus(std::string_view key) const {
    return uninstallLog_.localizedStatus(key);
  }
  void writeToLog(std::string_view text) { uninstallLog_.write(text); }
  template <typename... Args>
  void logFormat(std::string_view fmt, const Args&... args) {
    uninstallLog_.writeFormat(fmt, args...);
  }
  void logStatus(std::string_view key, std::string_view path) {
    uninstallLog_.writeStatus(key, path);
  }

  // --- Removal of paths and file lists (PathRemoval.cpp)

  void deleteAtPath(const std::string& path);
  // Every entry of the file list at `listPath`, in file order.
  void listToDelete(const std::string& listPath);
  // Removes `folder` only when it is an empty folder.
  void deleteParentFolder(const std::string& folder);
  // The folder's custom icon and, in the product folder, its ".DS_Store".
  void removeStrayItemsFromFolder(const std::string& folder);
  // Deletes the current track's key from the preference file, run as the
  // file's owner; the child is not waited for.
  void deleteApplicationPreferencesHiveFromPlist(const std::string& plistPath);
  // Forgets the receipts on the start-up volume that match `pattern`.
  void forgetPkgId(const std::string& pattern);
  // "/" for the start-up volume, else "/Volumes/<name>" of `theAppPath`.
  std::string obtainVolume() const { return target_.volume(); }
  // The editor product's own remover service: its launchd property list and
  // executable. Nothing is unloaded.
  void removePrivilegedHelperFromLaunchd();

 private:
  const platform::Services& services_;
  std::optional<platform::Bundle> _theUninstallerAppBundle;
  RemovalTarget target_;
  UninstallLog uninstallLog_;

 public:
  // The remover's fields, by their names; they live in the target and the
  // log, which the remover's parts share.
  std::string& theAppParentPath = target_.parentPath;
  std::string& theAppPath = target_.appPath;
  std::string& tempLogPath = uninstallLog_.filePath;
  // Not owned: standard output or the open log file's stream.
  platform::files::OutputStream*& logFD = uninstallLog_.stream;
};
