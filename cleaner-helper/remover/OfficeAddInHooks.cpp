// The Office add-ins removed with an editor copy and handed to the copy that stays.
#include "cleaner-helper/office/OfficeAddInTransfer.h"
#include "cleaner-helper/office/QuilInstallPageSmithExcelAddIn.h"
#include "cleaner-helper/office/QuilInstallPageSmithPowerpointAddIn.h"
#include "cleaner-helper/office/QuilInstallPageSmithWordAddIn.h"
#include "cleaner-helper/remover/TFRemoverTool.h"

// The three transfers work through trustedServices(), while the deletions below use services_
// directly. The new owner is passed on as it is, none included.
void TFRemoverTool::transferOwnershipOfWordAddin(
    const std::optional<std::string>& newOwnerAppPath) {
  TransferWordAddinOwnership(trustedServices(), newOwnerAppPath);
}

void TFRemoverTool::transferOwnershipOfPptAddin(const std::optional<std::string>& newOwnerAppPath) {
  TransferPptAddinOwnership(trustedServices(), newOwnerAppPath);
}

void TFRemoverTool::transferOwnershipOfExcelAddin(
    const std::optional<std::string>& newOwnerAppPath) {
  // The lambda looks for a new owner only if and when the transfer calls it. It captures this, so
  // it must not be kept beyond the tool's life.
  TransferExcelAddinOwnership(trustedServices(), newOwnerAppPath,
                              [this] { return getNewOwnerAppForCommonComponents(); });
}

void TFRemoverTool::deletePageSmithWordAddInForOffice2016() {
  QuilInstallPageSmithWordAddIn(services_).deletePageSmithWordAddInForOffice2016(false);
}

void TFRemoverTool::deletePageSmithWordAddInForOffice2011(const std::string& pathSuffix) {
  QuilInstallPageSmithWordAddIn(services_).deletePageSmithWordAddInForOffice2011(pathSuffix);
}

// The Word deletions take no track, but this one and the Excel one pass currentTrackName, so it
// has to be set before either is called.
void TFRemoverTool::deletePageSmithPowerpointAddInForOffice2016() {
  QuilInstallPageSmithPowerpointAddIn(services_).deletePageSmithPowerpointAddInForOffice2016(
      currentTrackName, false);
}

void TFRemoverTool::deletePageSmithExcelAddInForOffice2016() {
  DeletePageSmithExcelAddInForOffice2016(services_, currentTrackName);
}
