// The Office add-ins removed with an editor copy and handed to the copy that stays.
#include "cleaner-helper/TFRemoverTool.h"

// Only passes its name to logReached. The parameter is unnamed, so the owner a caller gives, or an
// empty optional, makes no difference.
void TFRemoverTool::transferOwnershipOfWordAddin(const std::optional<std::string>&) {
  logReached("transferOwnershipOfWordAddin");
}

void TFRemoverTool::transferOwnershipOfPptAddin(const std::optional<std::string>&) {
  logReached("transferOwnershipOfPptAddin");
}

void TFRemoverTool::transferOwnershipOfExcelAddin(const std::optional<std::string>&) {
  logReached("transferOwnershipOfExcelAddin");
}

// Returns nothing, so a caller cannot tell from the call whether an add-in was there.
void TFRemoverTool::deletePageSmithWordAddInForOffice2016() {
  logReached("deletePageSmithWordAddInForOffice2016");
}

// Unlike the 2016 hooks it takes a string, but does not read it.
void TFRemoverTool::deletePageSmithWordAddInForOffice2011(const std::string&) {
  logReached("deletePageSmithWordAddInForOffice2011");
}

void TFRemoverTool::deletePageSmithPowerpointAddInForOffice2016() {
  logReached("deletePageSmithPowerpointAddInForOffice2016");
}

void TFRemoverTool::deletePageSmithExcelAddInForOffice2016() {
  logReached("deletePageSmithExcelAddInForOffice2016");
}
