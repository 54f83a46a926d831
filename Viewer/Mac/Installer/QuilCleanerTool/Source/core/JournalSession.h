// A request on the runs the helper keeps (list, restore, purge), as the
// command line makes it: the helper started with the same authorization as
// a removal, given the request, and its answers gathered until it reports
// done. Only the helper can read the quarantine, which is root's alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ExitStatus.h"
#include "platform/result.h"
#include "platform/services.h"
#include "protocol/JournalRequest.h"

struct JournalAnswer {
  int status = 0;  // of the launcher; 0 once the helper reported done
  std::string failureDescription;
  std::optional<cleaner::JournalResult> result;
  std::vector<cleaner::KeptRun> runs;
  std::vector<cleaner::LeftPlace> left;
  // Why the request did not end done: the launcher's failure, the helper's
  // refusal, answers lost on the way, or places a restore left alone.
  std::optional<RunFailure> failure() const;
};

// An error when the helper's notifications cannot be heard.
platform::Result<JournalAnswer> AskHelper(const platform::Services& services,
                                          CleanerController& controller,
                                          const cleaner::JournalRequest& request);
