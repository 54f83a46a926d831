#include "cleaner-helper/service/HelperActions.h"

#include <algorithm>
#include <limits>

#include "cleaner-helper/primitives/PrivilegedService.h"
#include "cleaner-helper/primitives/RemovePath.h"
#include "platform/bundle.h"
#include "platform/process.h"
#include "platform/string_format.h"
#include "protocol/CleanerRequest.h"

int GetBundleMajorVersion(platform::FileSystem& files, const std::string& appPath) {
  const auto bundle = platform::Bundle::open(files, appPath);
  if (!bundle) return -1;
  const auto version = bundle->infoString("CFBundleVersion");
  if (!version) return -1;
  const auto firstDot = version->find('.');
  const auto secondDot =
      firstDot == std::string::npos ? firstDot : version->find('.', firstDot + 1);
  if (secondDot == std::string::npos) return -1;
  long long major = 0;
  for (char c : *version) {
    if (c < '0' || c > '9') break;
    major = std::min<long long>(major * 10 + (c - '0'), std::numeric_limits<int>::max());
  }
  return static_cast<int>(major);
}

void HelperActions::deleteAtPath(const std::string& path) {
  const PathRemovalOutcome outcome = RemovePath(services_.files, path);
  switch (outcome.kind) {
    case PathRemovalOutcome::Kind::Missing:
      return log_.writeLog(
          platform::format("CleanerHelper: FileMissing: Could not remove [%@]", path));
    case PathRemovalOutcome::Kind::Removed:
      return log_.writeLog(platform::format("CleanerHelper: Removed [%@]", path));
    case PathRemovalOutcome::Kind::Protected:
    case PathRemovalOutcome::Kind::Failed:
      return log_.writeLog(platform::format("CleanerHelper: Error removing file [%@]. Error=[%@]",
                                            path, outcome.description()));
  }
}

void HelperActions::runToEnd(std::string_view executable,
                             const std::vector<std::string>& arguments) {
  const auto ended = services_.processes.run(executable, arguments);
  if (!ended) logCouldNotRun(executable, ended.error());
}

void HelperActions::logCouldNotRun(std::string_view executable, const platform::Error& error) {
  log_.writeLog(platform::format("CleanerHelper: Could not run [%@]: %@", executable,
                                 error.localizedDescription()));
}

void HelperActions::removePrivilegedHelperFromLaunchd() {
  const PrivilegedServiceRemoval removal =
      RemovePrivilegedService(services_.files, cleaner::kHelperLabel);
  if (!removal.launchdPlist) log_.writeLog("CleanerHelper: Unable to remove launchd plist");
  if (!removal.executable) log_.writeLog("CleanerHelper: Unable to remove the privileged helper");
}
