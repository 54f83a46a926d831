#include "cleaner-helper/TFRemoverTool.h"

#include "platform/path.h"

std::optional<std::string> currentTrackName;

void TFRemoverTool::setAppPath(const std::string& path) {
  if (path == theAppPath) return;
  theAppPath = path;
  theAppParentPath = platform::path::deletingLastComponent(path);
}
