// The product remover as the helper service uses it: removes installed
// copies of the editor product and settles the components they share with
// the copies that stay. One object serves every removal of one request;
// its operations are those of the removal context it holds and of the steps
// that work on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cleaner-helper/remover/CopyTrust.h"
#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/remover/RemovalContext.h"
#include "cleaner-helper/remover/SealedBundleFiles.h"
#include "cleaner-helper/remover/StayingCopies.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/plist.h"
#include "platform/services.h"

class TFRemoverTool {
 public:
  explicit TFRemoverTool(const platform::Services& services) : context_(services) {}
  TFRemoverTool(const TFRemoverTool&) = delete;
  TFRemoverTool& operator=(const TFRemoverTool&) = delete;

  // What its removals share: the copy, its track and its uninstall log.
  RemovalContext& context() { return context_; }
  const RemovalContext& context() const { return context_; }

  // --- How the run reads and keeps (RemovalContext.h)

  void setAppPath(const std::string& path) { context_.setAppPath(path); }
  void setUninstallerAppBundle(const std::string& cleanerPath) {
    context_.setUninstallerAppBundle(cleanerPath);
  }
  const std::optional<platform::Bundle>& uninstallerAppBundle() const {
    return context_.uninstallerAppBundle();
  }
  void readCleanerBundleThrough(SealedBundleFiles& files) {
    context_.readCleanerBundleThrough(files);
  }
  void endProgramsBy(RunDeadline deadline) { context_.endProgramsBy(deadline); }
  void trustThrough(CopyTrust& trust, platform::FileSystem& files) {
    context_.trustThrough(trust, files);
  }
  void keepWhatStaysWith(const StayingCopies& staying) { context_.keepWhatStaysWith(staying); }

  // --- The uninstall log (UninstallLog.h)

  void createTemporaryLogFile() { context_.log().create(); }
  void closeTemporaryLogFile() { context_.log().close(); }
  bool changeAttributesOfTempLogFile() { return context_.log().makeReadOnly(); }

  // --- Removal of paths and file lists (PathRemoval.h)

  void deleteAtPath(const std::string& path);
  void listToDelete(const std::string& listPath);
  void deleteParentFolder(const std::string& folder);
  void removeStrayItemsFromFolder(const std::string& folder);
  void deleteApplicationPreferencesHiveFromPlist(const std::string& plistPath);
  void forgetPkgId(const std::string& pattern);
  // "/" for the start-up volume, else "/Volumes/<name>" of the copy.
  std::string obtainVolume() const { return context_.copy.target.volume(); }
  void removePrivilegedHelperFromLaunchd();

  // --- Shared components (SharedComponents.h)

  // Always true.
  bool deleteBrowserPlugins();
  void deleteChromeExtensionComponents();
  void deleteBetaChromeExtensionComponents();
  void copyProdExtensionJson();
  void deletePrintComponents();

  // --- Hand-over of shared components (OwnershipTransfer.h)

  void transferOwnershipOfBrowserPlugins(const std::optional<std::string>& newOwnerAppPath);
  void transferOwnershipOfFirefoxExtension(const std::optional<std::string>& newOwnerAppPath);
  void transferOwnershipOfPrintComponents(const std::optional<std::string>& newOwnerAppPath);

  // --- Application manager (ApplicationManager.h)

  void uninstallKAM();

  // --- Other installed copies (ProductDetection.h)

  bool isAnotherValidProductInstalledForChromeExtension() const;
  bool isAnotherValidProductInstalledForBetaChromeExtension() const;
  bool isQuillarFromAnotherTrackInstalled() const;
  std::optional<std::string> getNewOwnerAppForCommonComponents() const;
  int getMajorVersionFrom(std::string_view version) const;
  std::optional<std::string> getVersionFor(const platform::plist::Dictionary& info) const;
  std::optional<platform::Bundle> getBundleFor(std::string_view path) const;

  // --- The uninstall sequence (UninstallSequence.h)

  void uninstallQuillar(const std::string& appPath, const std::string& cleanerPath);

  // --- Office add-ins (the office library): the hand-over to an editor
  // copy that stays, and the removal hooks of the copy being removed

  void transferOwnershipOfWordAddin(const std::optional<std::string>& newOwnerAppPath);
  void transferOwnershipOfPptAddin(const std::optional<std::string>& newOwnerAppPath);
  void transferOwnershipOfExcelAddin(const std::optional<std::string>& newOwnerAppPath);
  void deletePageSmithWordAddInForOffice2016();
  void deletePageSmithWordAddInForOffice2011(const std::string& pathSuffix);
  void deletePageSmithPowerpointAddInForOffice2016();
  void deletePageSmithExcelAddInForOffice2016();

 private:
  RemovalContext context_;
};
