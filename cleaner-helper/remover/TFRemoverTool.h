// The product remover: removes installed copies of the editor product and
// settles the components they share with the copies that stay. One object
// serves every removal of one request.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cleaner-helper/remover/CopyTrust.h"
#include "cleaner-helper/remover/DetachedChildren.h"
#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/remover/RemovalTarget.h"
#include "cleaner-helper/remover/SealedBundleFiles.h"
#include "cleaner-helper/remover/StayingCopies.h"
#include "cleaner-helper/remover/UninstallLog.h"
#include "cleaner-helper/remover/UninstallLogLines.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/string_format.h"
#include "protocol/EditorInstallation.h"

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
      : services_(services),
        uninstallLog_(services, _theUninstallerAppBundle),
        preferenceEdits_(services.processes, cleaner::kDetachedChildrenAtOnce) {}
  TFRemoverTool(const TFRemoverTool&) = delete;
  TFRemoverTool& operator=(const TFRemoverTool&) = delete;

  // Keeps `theAppParentPath` in step with the copy being removed.
  void setAppPath(const std::string& path);
  // The cleaner tool's bundle at `cleanerPath`, none when nothing is there:
  // the source of the status words, the file lists and the deployment library.
  void setUninstallerAppBundle(const std::string& cleanerPath);
  // From now on the cleaner tool's bundle is read through `files`, its seal:
  // a bundle whose seal does not hold counts as missing.
  void readCleanerBundleThrough(SealedBundleFiles& files) { cleanerFiles_ = &files; }
  // The maker's programs it runs end at `deadline` at the latest.
  void endProgramsBy(RunDeadline deadline) { runDeadline_ = deadline; }
  const std::optional<platform::Bundle>& uninstallerAppBundle() const {
    return _theUninstallerAppBundle;
  }
  // From now on the copy being removed is read through `files`, the new
  // owner is one that `trust` lets own the shared components, and the
  // hand-over reads and installs through `files` (TrustedFiles.h).
  void trustThrough(CopyTrust& trust, platform::FileSystem& files);
  // From now on what a track's copies share stays while `staying` holds one
  // of its track.
  void keepWhatStaysWith(const StayingCopies& staying) { staying_ = &staying; }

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
  // file's owner; the child is not waited for (DetachedChildren.h).
  void deleteApplicationPreferencesHiveFromPlist(const std::string& plistPath);
  // Forgets the receipts on the start-up volume that match `pattern`.
  void forgetPkgId(const std::string& pattern);
  // "/" for the start-up volume, else "/Volumes/<name>" of `theAppPath`.
  std::string obtainVolume() const { return target_.volume(); }
  // The editor product's own remover service: its launchd property list and
  // executable. Nothing is unloaded.
  void removePrivilegedHelperFromLaunchd();

  // --- Shared components (SharedComponents.cpp)

  // The four browser items; always true.
  bool deleteBrowserPlugins();
  void deleteChromeExtensionComponents();
  void deleteBetaChromeExtensionComponents();
  // Before the beta files go, a user who had the beta extension gets the
  // production one.
  void copyProdExtensionJson();
  void deletePrintComponents();

  // --- Hand-over of shared components (OwnershipTransfer.cpp)

  void transferOwnershipOfBrowserPlugins(const std::optional<std::string>& newOwnerAppPath);
  // An editor copy's pieces of its track; a viewer copy's native messaging
  // host.
  void transferOwnershipOfFirefoxExtension(const std::optional<std::string>& newOwnerAppPath);
  // Only an editor copy receives them.
  void transferOwnershipOfPrintComponents(const std::optional<std::string>& newOwnerAppPath);

  // --- Application manager (ApplicationManager.cpp)

  void uninstallKAM();

  // --- Other installed copies (ProductDetection.cpp)

  // True when another installed copy, not `theAppPath`, still needs the
  // production (beta) Chrome extension, whose files then stay.
  bool isAnotherValidProductInstalledForChromeExtension();
  bool isAnotherValidProductInstalledForBetaChromeExtension();
  bool isQuillarFromAnotherTrackInstalled();
  // True when another installed editor copy, not `theAppPath`, is of
  // `currentTrackName`.
  bool isAnotherEditorCopyOfTrackInstalled();
  // The installed copy that is to own the shared components; none when no
  // copy of either product remains.
  std::optional<std::string> getNewOwnerAppForCommonComponents();
  // 0 when the version cannot be read.
  int getMajorVersionFrom(std::string_view version);
  std::optional<std::string> getVersionFor(const platform::plist::Dictionary& info);
  // A bundle for an existing path, none otherwise.
  std::optional<platform::Bundle> getBundleFor(std::string_view path);

  // --- The uninstall sequence (UninstallSequence.cpp)

  // Removes one editor copy completely, step by step; reports nothing.
  void uninstallQuillar(const std::string& appPath, const std::string& cleanerPath);

  // --- Office add-in hooks (OfficeAddInHooks.cpp)

  void transferOwnershipOfWordAddin(const std::optional<std::string>& newOwnerAppPath);
  void transferOwnershipOfPptAddin(const std::optional<std::string>& newOwnerAppPath);
  void transferOwnershipOfExcelAddin(const std::optional<std::string>& newOwnerAppPath);
  void deletePageSmithWordAddInForOffice2016();
  void deletePageSmithWordAddInForOffice2011(const std::string& pathSuffix);
  void deletePageSmithPowerpointAddInForOffice2016();
  void deletePageSmithExcelAddInForOffice2016();

 private:
  // --- Steps of the uninstall sequence (UninstallSequence.cpp)

  // Sets `currentTrackName` from the copy's bundle, none when it has none.
  void takeTrackOf(const std::optional<platform::Bundle>& copy);
  void removeProductInstallerLogs(const std::optional<std::string>& bundleIdentifier);
  cleaner::EditorBundleKind bundleKind();
  void forgetPackages(const cleaner::EditorBundleKind& kind);
  void deleteUserPreferences();
  void deleteTrackItems();
  void deleteProductFolder();
  void runUpdaterUninstaller();

  // --- Steps of the hand-over (OwnershipTransfer.cpp)

  void transferViewersNativeMessagingHost(const std::string& owner, const platform::Bundle& bundle);
  // The outcome goes to the system log.
  void copyFirefoxPiece(const std::string& staged, const std::string& active,
                        const std::string& owner);
  void logFirefoxPieceNotStaged(const std::string& staged);

  // The workspace's destroy, logged "Removed" or "ErrorRemovingFile".
  void destroyWithWorkspace(const std::string& path);

  platform::FileSystem& cleanerFiles() {
    return cleanerFiles_ ? static_cast<platform::FileSystem&>(*cleanerFiles_) : services_.files;
  }
  // The services through which the copy being removed is read and the
  // shared components are handed over.
  const platform::Services& trustedServices() const { return trusted_ ? *trusted_ : services_; }
  // A copy that stays and keeps what the track of the copy being removed
  // shares; none when none does.
  std::optional<std::string> copyKeepingTheTrack() const;

  const platform::Services& services_;
  SealedBundleFiles* cleanerFiles_ = nullptr;
  CopyTrust* trust_ = nullptr;
  std::unique_ptr<platform::Services> trusted_;
  const StayingCopies* staying_ = nullptr;
  // For the copy being removed: the copy that keeps its track's items.
  std::optional<std::string> trackKeptBy_;
  RunDeadline runDeadline_;
  std::optional<platform::Bundle> _theUninstallerAppBundle;
  RemovalTarget target_;
  UninstallLog uninstallLog_;
  cleaner::DetachedChildren preferenceEdits_;

 public:
  // The remover's fields, by their names; they live in the target and the
  // log, which the remover's parts share.
  std::string& theAppParentPath = target_.parentPath;
  std::string& theAppPath = target_.appPath;
  std::string& tempLogPath = uninstallLog_.filePath;
  // Not owned: standard output or the open log file's stream.
  platform::files::OutputStream*& logFD = uninstallLog_.stream;
};
