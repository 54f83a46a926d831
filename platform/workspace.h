// The workspace (NSWorkspace): file operations as the Finder performs them,
// and the applications that run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/result.h"

namespace platform {

// NSRunningApplication.
struct RunningApplication {
  std::string bundlePath;  // the path of bundleURL: the "<X>.app" folder
  std::optional<std::string> bundleIdentifier;
  // CFBundleDisplayName, else CFBundleName, else the bundle's name without
  // ".app".
  std::string localizedName;
  ProcessId processId;

  friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  // Removes the folder's custom icon (setIcon:nil forFile:); true unless the
  // icon is there and cannot be removed.
  virtual bool clearFolderIcon(std::string_view folder) = 0;
  // Destroys the item at `path`, a whole folder included (the destroy
  // operation, no destination); a link goes as a link.
  virtual Status destroyFile(std::string_view path) = 0;
  // The processes that run an application's main executable
  // ("<X>.app/Contents/MacOS/<file>"), in process id order.
  virtual std::vector<RunningApplication> runningApplications() = 0;
};

}  // namespace platform
