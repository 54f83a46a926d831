// Browser plug-ins, Chrome extension files and print components.
#include "cleaner-helper/TFRemoverTool.h"

bool TFRemoverTool::deleteBrowserPlugins() {
  logReached("deleteBrowserPlugins");
  return true;
}

void TFRemoverTool::deleteChromeExtensionComponents() {
  logReached("deleteChromeExtensionComponents");
}

void TFRemoverTool::deleteBetaChromeExtensionComponents() {
  logReached("deleteBetaChromeExtensionComponents");
}

void TFRemoverTool::copyProdExtensionJson() { logReached("copyProdExtensionJson"); }

void TFRemoverTool::deletePrintComponents() { logReached("deletePrintComponents"); }
