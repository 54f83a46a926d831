/*
 * Filters and removes the requested copies of one product. takenCopies drops paths that may not be
 * requested or are repeated; removeCopies takes each path through the deadline check, the progress
 * notification, the trust decision and one of two ways of removal. Both write to the log of the
 * run they share.
 */
#include "cleaner-helper/service/CopyRemovalLoop.h"

#include <algorithm>

#include "Installers/Common/src/RequestableCopies.h"
#include "cleaner-helper/service/RequestedCopies.h"
#include "platform/string_format.h"
#include "protocol/CleanerRequest.h"

std::vector<std::string> CopyRemovalLoop::takenCopies(const std::vector<std::string>& appPaths,
                                                      const ProductRemover& remover) {
  std::vector<std::string> taken;
  for (const std::string& appPath : appPaths) {
    if (auto reason =
            ReasonToSkipRequestedCopy(run_.services().files, appPath, remover.bundleIdentifier())) {
      run_.log().writeLog(platform::format("CleanerHelper: Skipped [%@]: %@",
                                           installer::ShownPath(appPath), *reason));
      continue;
    }
    // Named twice, a copy is removed once: the second removal would find no
    // copy, and one that finds none still takes what every copy shares.
    if (std::find(taken.begin(), taken.end(), appPath) != taken.end()) {
      run_.log().writeLog(platform::format("CleanerHelper: Skipped [%@]: named before",
                                           installer::ShownPath(appPath)));
      continue;
    }
    taken.push_back(appPath);
  }
  return taken;
}

void CopyRemovalLoop::removeCopies(const std::vector<std::string>& appPaths,
                                   ProductRemover& remover) {
  for (const auto& appPath : appPaths) {
    // The time is tested between copies, not during a removal. Skipping with continue instead of
    // leaving the loop gives each copy that is no longer reached its own log line.
    if (runIsOver(appPath)) continue;
    userInfo_[std::string(cleaner::kAppPathKey)] = appPath;
    notifications_.post(cleaner::kProgressNotification, userInfo_);
    if (const auto distrust = distrustOf(appPath, remover.bundleIdentifier()))
      removeOnlyTheBundle(appPath, *distrust);
    else
      remover.remove(appPath);
    // The judgement belongs to what was at the path before the removal; kept, it could be applied
    // to something else found there later.
    run_.trust().forget(appPath);
    remover.collect();
    userInfo_.clear();
  }
}

bool CopyRemovalLoop::runIsOver(const std::string& appPath) {
  const RunDeadline deadline = run_.deadline();
  // A run without a deadline is never over, and reaching the deadline exactly already counts as
  // over.
  if (!deadline || run_.services().clock.now() < *deadline) return false;
  run_.log().writeLog(platform::format("CleanerHelper: Skipped [%@]: the run's %@ seconds were up",
                                       installer::ShownPath(appPath), kServedRunTimeLimit.count()));
  return true;
}

std::optional<std::string> CopyRemovalLoop::distrustOf(const std::string& appPath,
                                                       std::string_view bundleIdentifier) {
  // A copy gone already has nothing to name; its removal finds nothing.
  if (!run_.services().files.existsNoFollow(appPath)) return std::nullopt;
  return run_.trust().judgeCopy(appPath, bundleIdentifier).distrust;
}

void CopyRemovalLoop::removeOnlyTheBundle(const std::string& appPath, const std::string& distrust) {
  run_.log().writeLog(
      platform::format("CleanerHelper: Removing only the bundle of [%@]: %@", appPath, distrust));
  run_.actions().deleteAtPath(appPath);
}
