/*
 * Removes one Quillar copy with the remover tool found inside it, or else with the built-in
 * sequence. remove accepts the tool's work only when it exits with status 0 and the application is
 * gone; apart from an empty path, which is ignored, every other course ends in
 * removeWithTheSequence. The sequence may therefore start on a copy that the tool has already
 * partly removed.
 */
#include "cleaner-helper/service/EditorCopyRemoval.h"

#include "cleaner-helper/remover/MakersProgram.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "protocol/EditorInstallation.h"
#include "protocol/MakersCode.h"

namespace {

namespace path = platform::path;
using Outcome = MakersProgramRun::Outcome;

constexpr std::string_view kGoingToRemoveLine =
    "CleanerHelper: Going to remove Quillar using QuilCleanerTool.";

}  // namespace

// Tries the candidates in table order and stops at the first that exists. When none does, the path
// of the last one is returned, so the caller has to test for existence itself and has a path to
// log.
std::string EditorCopyRemoval::removerToolOf(const std::string& appPath, int majorVersion) const {
  const std::string uninstaller =
      path::appendingComponent(appPath, cleaner::UninstallerAppOf(majorVersion));
  std::string tool;
  for (const std::string_view candidate : cleaner::kRemoverToolCandidates) {
    tool = path::appendingComponent(uninstaller, candidate);
    if (services_.files.exists(tool)) break;
  }
  return tool;
}

void EditorCopyRemoval::remove(const std::string& appPath, int majorVersion,
                               const std::optional<std::string>& notTheTool) {
  if (appPath.empty()) return;
  writeLog_(platform::format("CleanerHelper: Start removing Quillar app at [%@]", appPath));
  const std::string tool = removerToolOf(appPath, majorVersion);
  if (!services_.files.exists(tool)) {
    writeLog_(platform::format("CleanerHelper: RemoverTool doesn't exist at [%@]", tool));
    writeLog_(kGoingToRemoveLine);
    return removeWithTheSequence(appPath);
  }
  // When set, this is the reason the tool must not be run. It is tested after existence, so a tool
  // that is absent is logged as absent.
  if (notTheTool) {
    writeLog_(
        platform::format("CleanerHelper: RemoverTool at [%@] is not run: %@", tool, *notTheTool));
    writeLog_(kGoingToRemoveLine);
    return removeWithTheSequence(appPath);
  }

  const MakersProgramRun run =
      RunMakersProgram(services_, tool, {std::string(cleaner::kRemoverToolCommand), appPath},
                       RemoverToolRequirement(), kRemoverToolTimeLimit, runDeadline_);
  switch (run.outcome) {
    case Outcome::Refused:
      writeLog_(platform::format("CleanerHelper: RemoverTool at [%@] is not run: %@", tool,
                                 run.description));
      writeLog_(kGoingToRemoveLine);
      return removeWithTheSequence(appPath);
    case Outcome::Failed:
      writeLog_(platform::format("CleanerHelper: Could not launch RemoverTool [%@]: %@", tool,
                                 run.description));
      writeLog_(kGoingToRemoveLine);
      return removeWithTheSequence(appPath);
    case Outcome::TimedOut:
      writeLog_(platform::format(
          "CleanerHelper: RemoverTool [%@] did not end within %@ seconds and was ended", tool,
          kRemoverToolTimeLimit.count()));
      return removeWithTheSequence(appPath);
    case Outcome::CutShort:
      writeLog_(platform::format(
          "CleanerHelper: RemoverTool [%@] was cut short: the run's %@ seconds were up", tool,
          kServedRunTimeLimit.count()));
      return removeWithTheSequence(appPath);
    case Outcome::Ended:
      break;
  }
  const platform::Termination& ended = run.termination;
  // Status 0 means success only together with an ordinary exit. An exit with status 1 or an end by
  // signal 9 both fall back to the sequence.
  if (ended.reason != platform::TerminationReason::Exit || ended.status != 0) {
    writeLog_(platform::format(
        "CleanerHelper: Launch of RemoverTool [%@] terminated unexpectedly. Termination "
        "Reason=[%ld]",
        tool, static_cast<int>(ended.reason)));
    return removeWithTheSequence(appPath);
  }
  // A successful exit is not proof: if the application is still there the sequence runs, and the
  // success line is written only when the tool really left nothing at the path.
  if (services_.files.exists(appPath)) return removeWithTheSequence(appPath);
  writeLog_(platform::format("CleanerHelper: Successfully removed Quillar app at [%@]", appPath));
}

void EditorCopyRemoval::removeWithTheSequence(const std::string& appPath) {
  remover_.uninstallQuillar(appPath, cleanerAppPath_);
}
