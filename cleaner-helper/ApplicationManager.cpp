// The maker's application manager, removed through its deployment library.
#include "cleaner-helper/TFRemoverTool.h"

void TFRemoverTool::uninstallKAM() { logReached("uninstallKAM"); }
