#include "cleaner-helper/remover/TFRemoverTool.h"

#include "cleaner-helper/office/OfficeAddInTransfer.h"
#include "cleaner-helper/office/QuilInstallPageSmithExcelAddIn.h"
#include "cleaner-helper/office/QuilInstallPageSmithPowerpointAddIn.h"
#include "cleaner-helper/office/QuilInstallPageSmithWordAddIn.h"
#include "cleaner-helper/remover/ApplicationManager.h"
#include "cleaner-helper/remover/OwnershipTransfer.h"
#include "cleaner-helper/remover/PathRemoval.h"
#include "cleaner-helper/remover/ProductDetection.h"
#include "cleaner-helper/remover/SharedComponents.h"
#include "cleaner-helper/remover/UninstallSequence.h"

void TFRemoverTool::deleteAtPath(const std::string& path) { DeleteAtPath(context_, path); }

void TFRemoverTool::listToDelete(const std::string& listPath) { ListToDelete(context_, listPath); }

void TFRemoverTool::deleteParentFolder(const std::string& folder) {
  DeleteParentFolder(context_, folder);
}

void TFRemoverTool::removeStrayItemsFromFolder(const std::string& folder) {
  RemoveStrayItemsFromFolder(context_, folder);
}

void TFRemoverTool::deleteApplicationPreferencesHiveFromPlist(const std::string& plistPath) {
  DeleteApplicationPreferencesHiveFromPlist(context_, plistPath);
}

void TFRemoverTool::forgetPkgId(const std::string& pattern) { ForgetPkgId(context_, pattern); }

void TFRemoverTool::removePrivilegedHelperFromLaunchd() { RemoveRemoverService(context_); }

bool TFRemoverTool::deleteBrowserPlugins() {
  DeleteBrowserPlugins(context_);
  return true;
}

void TFRemoverTool::deleteChromeExtensionComponents() {
  DeleteChromeExtensionComponents(context_.services());
}

void TFRemoverTool::deleteBetaChromeExtensionComponents() {
  DeleteBetaChromeExtensionComponents(context_.services());
}

void TFRemoverTool::copyProdExtensionJson() { CopyProdExtensionJson(context_.services()); }

void TFRemoverTool::deletePrintComponents() { DeletePrintComponents(context_); }

void TFRemoverTool::transferOwnershipOfBrowserPlugins(
    const std::optional<std::string>& newOwnerAppPath) {
  TransferOwnershipOfBrowserPlugins(context_.trustedServices(), newOwnerAppPath);
}

void TFRemoverTool::transferOwnershipOfFirefoxExtension(
    const std::optional<std::string>& newOwnerAppPath) {
  TransferOwnershipOfFirefoxExtension(context_.trustedServices(), newOwnerAppPath);
}

void TFRemoverTool::transferOwnershipOfPrintComponents(
    const std::optional<std::string>& newOwnerAppPath) {
  TransferOwnershipOfPrintComponents(context_.trustedServices(), newOwnerAppPath);
}

void TFRemoverTool::uninstallKAM() { UninstallKAM(context_); }

bool TFRemoverTool::isAnotherValidProductInstalledForChromeExtension() const {
  return IsAnotherValidProductInstalledForChromeExtension(context_);
}

bool TFRemoverTool::isAnotherValidProductInstalledForBetaChromeExtension() const {
  return IsAnotherValidProductInstalledForBetaChromeExtension(context_);
}

bool TFRemoverTool::isQuillarFromAnotherTrackInstalled() const {
  return IsQuillarFromAnotherTrackInstalled(context_);
}

std::optional<std::string> TFRemoverTool::getNewOwnerAppForCommonComponents() const {
  return GetNewOwnerAppForCommonComponents(context_);
}

int TFRemoverTool::getMajorVersionFrom(std::string_view version) const {
  return GetMajorVersionFrom(version);
}

std::optional<std::string> TFRemoverTool::getVersionFor(
    const platform::plist::Dictionary& info) const {
  return GetVersionFor(info);
}

std::optional<platform::Bundle> TFRemoverTool::getBundleFor(std::string_view path) const {
  return GetBundleFor(context_.services(), path);
}

void TFRemoverTool::uninstallQuillar(const std::string& appPath, const std::string& cleanerPath) {
  UninstallQuillar(context_, appPath, cleanerPath);
}

void TFRemoverTool::transferOwnershipOfWordAddin(
    const std::optional<std::string>& newOwnerAppPath) {
  TransferWordAddinOwnership(context_.trustedServices(), newOwnerAppPath);
}

void TFRemoverTool::transferOwnershipOfPptAddin(const std::optional<std::string>& newOwnerAppPath) {
  TransferPptAddinOwnership(context_.trustedServices(), newOwnerAppPath);
}

void TFRemoverTool::transferOwnershipOfExcelAddin(
    const std::optional<std::string>& newOwnerAppPath) {
  TransferExcelAddinOwnership(context_.trustedServices(), newOwnerAppPath,
                              [this] { return getNewOwnerAppForCommonComponents(); });
}

void TFRemoverTool::deletePageSmithWordAddInForOffice2016() {
  QuilInstallPageSmithWordAddIn(context_.services()).deletePageSmithWordAddInForOffice2016(false);
}

void TFRemoverTool::deletePageSmithWordAddInForOffice2011(const std::string& pathSuffix) {
  QuilInstallPageSmithWordAddIn(context_.services())
      .deletePageSmithWordAddInForOffice2011(pathSuffix);
}

void TFRemoverTool::deletePageSmithPowerpointAddInForOffice2016() {
  QuilInstallPageSmithPowerpointAddIn(context_.services())
      .deletePageSmithPowerpointAddInForOffice2016(context_.copy.track, false);
}

void TFRemoverTool::deletePageSmithExcelAddInForOffice2016() {
  DeletePageSmithExcelAddInForOffice2016(context_.services(), context_.copy.track);
}
