// The real tool's listing of both products' copies on a laid machine:
// every registration launch services holds is looked at, and every
// person's trash, against `find` over the trash folders and `cat` of the
// database and of every registered bundle's Info.plist, the bytes the
// listing cannot do without.
#pragma once

#include <optional>

#include "bench/scale/laid_machine.h"
#include "bench/scale/process_events.h"

namespace quilbench {

struct ListingRun {
  double seconds = 0;
  double baselineSeconds = 0;
  long peakResidentKiB = 0;
  int exitStatus = -1;
  std::size_t linesPrinted = 0;
  std::optional<ProcessTree> processes;
};

// QuilCleanerTool --cli --list --quillar --perusa, as root.
ListingRun listEveryCopy(const LaidMachine& machine, ProcessEvents* events);

}  // namespace quilbench
