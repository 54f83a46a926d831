// What a removal came to: the copies still installed, what the helper's log
// records, where the log went, and the failure an administrator's script
// acts on. The command line prints it and the window shows it, so that both
// tell a person the same.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ExitStatus.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ProductCopy.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalLog.h"

struct RemovalOutcome {
  int status = 0;                  // of the launcher; 0 once the helper reported done
  std::string failureDescription;  // the launcher's, when it failed
  std::vector<ProductCopy> copies;
  std::vector<std::string> stillInstalled;
  std::vector<ProductCopy> kept;  // excluded
  std::vector<RunningProgram> running;
  RemovalLogReport log;
  bool logWritten = false;
  std::string logPlace;                // where the log is now
  std::string logProblem;              // why it is not in the user's log folder
  std::optional<std::string> logCopy;  // --log
  std::string logCopyProblem;          // why there is no copy there
  std::optional<RunFailure> failure;   // none when the removal is done
  std::optional<std::string> journalRun;  // the id of a journaled run, for --restore
  ExitStatus exitStatus() const { return failure ? failure->status : kExitDone; }
};

// Why the launcher did not get the helper to report done (its status is
// not 0).
RunFailure LauncherFailure(int status, const std::string& failureDescription);

// What the launcher's status and the helper's log come to for an
// administrator's script; none when every listed copy went.
std::optional<RunFailure> FailureOf(const RemovalOutcome& outcome);

// "the copy is", "all 3 copies are", "1 of the 2 copies is": `left` of `of`
// copies, before "still installed".
std::string CopiesStillInstalled(std::size_t left, std::size_t of);
