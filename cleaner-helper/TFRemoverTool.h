// The product remover: removes installed copies of the editor product and
// settles the components they share with the copies that stay. One object
// serves every removal of one request.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  explicit TFRemoverTool(const platform::Services& services) : services_(services) {}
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

  // --- The uninstall log (UninstallLog.cpp)

  // Removes older uninstall logs, then opens a new one in the temporary
  // folder; without a file the lines go to standard output.
  void createTemporaryLogFile();
  // Closes the log and moves it, read-only, into "/Library/Application
  // Support"; after a failure the log is deleted instead.
  void closeTemporaryLogFile();
  // True when the file at `tempLogPath` was made read-only; otherwise the
  // file is deleted.
  bool changeAttributesOfTempLogFile();

  // The cleaner tool's word for a status key; the key itself when the tool
  // has no translation or there is no tool bundle.
  std::string localizedStatus(std::string_view key) const;
  // Every uninstall-log line goes through here, unchanged: a format that
  // ends without a line break leaves the next line on the same text line.
  void writeToLog(std::string_view text);
  template <typename... Args>
  void logFormat(std::string_view fmt, const Args&... args) {
    writeToLog(platform::format(fmt, args...));
  }
  // "<status word> <path>.\n"
  void logStatus(std::string_view key, std::string_view path);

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
  std::string obtainVolume() const;
  // The editor product's own remover service: its launchd property list and
  // executable. Nothing is unloaded.
  void removePrivilegedHelperFromLaunchd();

  std::string theAppParentPath;
  std::string theAppPath;
  std::string tempLogPath;
  // Where every uninstall-log line goes; not owned (standard output or the
  // stream of the open log file). None before the first log is created.
  platform::files::OutputStream* logFD = nullptr;

 private:
  const platform::Services& services_;
  std::optional<platform::Bundle> _theUninstallerAppBundle;
  // The open log file's stream, kept after closing so that `logFD` stays
  // valid until the next log is created.
  std::unique_ptr<platform::files::OutputStream> logFile_;
};
