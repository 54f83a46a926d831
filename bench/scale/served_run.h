// One request served by the real helper on a laid machine, as the tool
// brings it about (bless, then the request 2 s later), measured from
// outside: the helper's life from the kernel's records of its start and
// end, its peak resident memory (peak_memory.h), how it spent its time
// (time_spent.h), and what it started.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/scale/laid_machine.h"
#include "bench/scale/process_events.h"
#include "protocol/JournalRequest.h"

namespace quilbench {

// The helper's own wait for a request; the tool's 2 s delay falls inside it.
inline constexpr double kRequestWindowSeconds = 3.0;

struct ServedRun {
  double helperSeconds = 0;
  // helperSeconds less the request window.
  double workSeconds = 0;
  // The parts of it in which its children held it up and in which it was
  // blocked in the kernel, and the processor time it took itself
  // (time_spent.h).
  double waitingSeconds = 0;
  double blockedSeconds = 0;
  double processorSeconds = 0;
  long peakResidentKiB = 0;
  int exitStatus = -1;
  std::size_t progressNotifications = 0;
  bool done = false;
  // The helper took the tool bundle's file lists and string table: its seal
  // held, as it does for the tool as shipped.
  bool usedToolsFiles = false;
  // None when the kernel's records could not be had.
  std::optional<ProcessTree> processes;
  // What the helper said of a journaled run or a request on the runs kept.
  std::optional<cleaner::JournalResult> journal;
};

// Every copy of the machine, editors then viewers; journaled, the helper
// keeps what it takes. Returns once the helper has exited and everything it
// started has ended.
ServedRun serveRemovalOfEveryCopy(const LaidMachine& machine, ProcessEvents* events,
                                  bool journaled = false);

// The run `runId` put back by the helper, as --restore has it.
ServedRun restoreRun(const LaidMachine& machine, ProcessEvents* events, const std::string& runId);

}  // namespace quilbench
