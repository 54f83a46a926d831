// The product remover: removes installed copies of the editor product and
// settles the components they share with the copies that stay. One object
// serves every removal of one request.
#pragma once

#include <optional>
#include <string>

#include "platform/bundle.h"
#include "platform/files.h"

// The track of the editor copy being removed ("11" for major version 11,
// else its "TrackName"). Process-wide: every removal step and the Office
// hooks read it, and it keeps its value after the removal.
extern std::optional<std::string> currentTrackName;

class TFRemoverTool {
 public:
  TFRemoverTool() = default;
  TFRemoverTool(const TFRemoverTool&) = delete;
  TFRemoverTool& operator=(const TFRemoverTool&) = delete;

  // Keeps `theAppParentPath` in step with the copy being removed.
  void setAppPath(const std::string& path);

  std::string theAppParentPath;
  std::string theAppPath;
  std::string tempLogPath;
  // Where every uninstall-log line goes; not owned (standard output or the
  // stream of the open log file). None before the first log is created.
  platform::files::OutputStream* logFD = nullptr;

 private:
  std::optional<platform::Bundle> _theUninstallerAppBundle;
};
