/*
 * Runs the updater's uninstaller through RunMakersProgram and turns the outcome into at most one
 * log line. Nothing is returned, so a caller cannot tell a refusal or timeout from success.
 */
#include "cleaner-helper/service/UpdaterUninstaller.h"

#include "platform/string_format.h"
#include "protocol/MakersCode.h"

void RunUpdaterUninstaller(const platform::Services& services, HelperLog& log,
                           const std::string& path, const RunDeadline& runDeadline) {
  const MakersProgramRun run = RunMakersProgram(services, path, {}, UpdaterUninstallerRequirement(),
                                                kUpdaterUninstallerTimeLimit, runDeadline);
  // There is no default, so an outcome added later without a case would go unlogged.
  switch (run.outcome) {
    case MakersProgramRun::Outcome::Ended:
      // A normal exit stays silent whatever its status, 1 as well as 0; past this check the status
      // is a signal number, such as 11 for SIGSEGV.
      if (run.termination.reason != platform::TerminationReason::UncaughtSignal) return;
      return log.writeLog(
          platform::format("CleanerHelper: UPD uninstaller at path [%@] ended by signal %d", path,
                           run.termination.status));
    case MakersProgramRun::Outcome::Refused:
      return log.writeLog(platform::format(
          "CleanerHelper: Not running UPD uninstaller at path [%@]: %@", path, run.description));
    case MakersProgramRun::Outcome::Failed:
      return log.writeLog(platform::format(
          "CleanerHelper: Could not run UPD uninstaller at path [%@]: %@", path, run.description));
    case MakersProgramRun::Outcome::TimedOut:
      return log.writeLog(platform::format(
          "CleanerHelper: UPD uninstaller at path [%@] did not end within %@ seconds and was ended",
          path, kUpdaterUninstallerTimeLimit.count()));
    // The whole run's limit ended it, not the uninstaller's own, hence the other constant.
    case MakersProgramRun::Outcome::CutShort:
      return log.writeLog(platform::format(
          "CleanerHelper: UPD uninstaller at path [%@] was cut short: the run's %@ seconds were up",
          path, kServedRunTimeLimit.count()));
  }
}
