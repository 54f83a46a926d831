/*
 * Runs the removal steps of the Office add-ins one after another. The track reaches only the
 * PowerPoint and Excel steps; the Word steps work without it. No outcome is passed on, so a caller
 * cannot tell from this call whether a step failed.
 */
#include "cleaner-helper/office/OfficeAddInRemoval.h"

#include "cleaner-helper/office/QuilInstallPageSmithExcelAddIn.h"
#include "cleaner-helper/office/QuilInstallPageSmithPowerpointAddIn.h"
#include "cleaner-helper/office/QuilInstallPageSmithWordAddIn.h"

void RemoveOfficeAddIns(const platform::Services& services,
                        const std::optional<std::string>& track) {
  QuilInstallPageSmithWordAddIn(services).deletePageSmithWordAddInForOffice2016(false);
  QuilInstallPageSmithWordAddIn(services).deletePageSmithWordAddInForOffice2011(
      kWord2011AddInSuffix);
  QuilInstallPageSmithPowerpointAddIn(services).deletePageSmithPowerpointAddInForOffice2016(track,
                                                                                            false);
  DeletePageSmithExcelAddInForOffice2016(services, track);
}
