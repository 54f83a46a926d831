/*
 * Describes, without doing any of it, the tool's own work before and after the helper's run. The
 * machine is only asked which paths exist, so each presence is that of the moment of planning. The
 * steps stand in the order they are to happen.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolSteps.h"

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerLog.h"
#include "platform/path.h"
#include "platform/system_folders.h"

namespace {

using Action = PlannedItem::Action;
using platform::recording::Presence;

Presence presenceOf(const platform::Services& services, const std::string& path) {
  return services.files.existsNoFollow(path) ? Presence::Present : Presence::Missing;
}

}  // namespace

ToolSteps PlanToolSteps(const platform::Services& services, const cleaner::CleanerRequest& request,
                        bool journaled) {
  namespace path = platform::path;
  const std::string helper = platform::PrivilegedHelperPath(cleaner::kHelperLabel);
  const std::string job = platform::LaunchdPlistPath(cleaner::kHelperLabel);
  ToolSteps steps;
  // The right is no file, so it has no presence. The helper and its job may well be missing at
  // this point, since these steps put them there; the helper's last field is the place in the
  // tool's bundle it comes from.
  steps.before = {
      {Action::Run,
       std::string(kBlessHelperRight),
       std::nullopt,
       "the right to install the helper, asked of an administrator",
       {}},
      {Action::Change, helper, presenceOf(services, helper),
       "the helper, installed from the tool's bundle and started as root; it removes itself at "
       "the end",
       path::appendingComponent(request.cleanerAppPath, "Contents/Library/LaunchServices/" +
                                                            std::string(cleaner::kHelperLabel))},
      {Action::Change, job, presenceOf(services, job), "the helper's launchd job, likewise", {}},
  };
  // Goes by the products' order, then by the request's order within each. For a journaled run
  // every product is passed over, which leaves at most the log's move in `after`.
  for (const products::Product* product : products::AllProducts()) {
    if (journaled || !product->unregisteredOnceRemoved) continue;
    for (const std::string& copy : request.pathsOf(*product)) {
      steps.after.push_back({Action::Forget,
                             copy,
                             presenceOf(services, copy),
                             "its launch-services registration, once the copy is gone",
                             {}});
    }
  }
  // Without a path for the user's log there is no move to plan. The last field is the shared log
  // it is moved from.
  if (const auto userLog = UserLogPath(services)) {
    steps.after.push_back({Action::Change, *userLog, presenceOf(services, *userLog),
                           "the run's log, moved here at the end",
                           std::string(kHelperSharedLogPath)});
  }
  return steps;
}
