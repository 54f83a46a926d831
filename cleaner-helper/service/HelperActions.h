// What every part of a served run does to the machine the same way, each
// outcome logged in the shared log: a path deleted, a command run to its
// end, the helper's own installation removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cleaner-helper/service/HelperLog.h"
#include "platform/files.h"
#include "platform/services.h"

// The first field of "CFBundleVersion" of the bundle at `appPath`, read
// through `files`; -1 for fewer than three fields or no bundle.
int GetBundleMajorVersion(platform::FileSystem& files, const std::string& appPath);

class HelperActions {
 public:
  HelperActions(const platform::Services& services, HelperLog& log)
      : services_(services), log_(log) {}

  HelperLog& log() { return log_; }

  void deleteAtPath(const std::string& path);
  // Waits for the command; its exit status is not looked at.
  void runToEnd(std::string_view executable, const std::vector<std::string>& arguments);
  void logCouldNotRun(std::string_view executable, const platform::Error& error);
  // The helper's launchd property list and executable; nothing is unloaded.
  void removePrivilegedHelperFromLaunchd();

 private:
  const platform::Services& services_;
  HelperLog& log_;
};
