#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "platform/string_format.h"
#include "protocol/MakersCode.h"

// Root runs it only as the maker signed it, from the copy that was checked,
// and not for longer than an uninstaller takes.
void PrsCleanerHelper::runUpdaterUninstaller(const std::string& path) {
  const MakersProgramRun run = RunMakersProgram(
      services_, path, {}, UpdaterUninstallerRequirement(), kUpdaterUninstallerTimeLimit,
      runDeadline_);
  switch (run.outcome) {
    case MakersProgramRun::Outcome::Ended:
      // Its exit status says nothing; a crash is worth a line.
      if (run.termination.reason != platform::TerminationReason::UncaughtSignal) return;
      return writeLog(
          platform::format("CleanerHelper: UPD uninstaller at path [%@] ended by signal %d", path,
                           run.termination.status));
    case MakersProgramRun::Outcome::Refused:
      return writeLog(platform::format(
          "CleanerHelper: Not running UPD uninstaller at path [%@]: %@", path, run.description));
    case MakersProgramRun::Outcome::Failed:
      return writeLog(platform::format(
          "CleanerHelper: Could not run UPD uninstaller at path [%@]: %@", path, run.description));
    case MakersProgramRun::Outcome::TimedOut:
      return writeLog(platform::format(
          "CleanerHelper: UPD uninstaller at path [%@] did not end within %@ seconds and was ended",
          path, kUpdaterUninstallerTimeLimit.count()));
    case MakersProgramRun::Outcome::CutShort:
      return writeLog(platform::format(
          "CleanerHelper: UPD uninstaller at path [%@] was cut short: the run's %@ seconds were up",
          path, kServedRunTimeLimit.count()));
  }
}
