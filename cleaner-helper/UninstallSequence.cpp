// The complete removal of one editor copy.
#include "cleaner-helper/TFRemoverTool.h"

void TFRemoverTool::uninstallQuillar(const std::string&, const std::string&) {
  logReached("uninstallQuillar");
}
