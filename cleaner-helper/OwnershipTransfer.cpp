// Handing the shared components to the copy that stays.
#include "cleaner-helper/TFRemoverTool.h"

// As with the two hooks below, the argument is not read and no file is touched here: the call only
// reaches logReached.
void TFRemoverTool::transferOwnershipOfBrowserPlugins(const std::optional<std::string>&) {
  logReached("transferOwnershipOfBrowserPlugins");
}

void TFRemoverTool::transferOwnershipOfFirefoxExtension(const std::optional<std::string>&) {
  logReached("transferOwnershipOfFirefoxExtension");
}

void TFRemoverTool::transferOwnershipOfPrintComponents(const std::optional<std::string>&) {
  logReached("transferOwnershipOfPrintComponents");
}
