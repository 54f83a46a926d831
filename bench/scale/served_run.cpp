/*
 * Lets a real helper process serve one request on a laid machine and gathers what that cost. The
 * two public functions differ only in the sender arguments they build; serve does the rest. It
 * subscribes to the helper's notifications, blesses the helper, attaches the memory and time
 * samplers to its pid, launches the sender and turns the run loop until the done notification or
 * the limit. Then it reaps the helper, stops the samplers and, given kernel events, waits for
 * leftover children before reading the process tree.
 */
#include "bench/scale/served_run.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "bench/scale/host_process.h"
#include "bench/scale/peak_memory.h"
#include "bench/scale/time_spent.h"
#include "cleaner-helper/service/SharedLog.h"
#include "platform/hosted/hosted_platform.h"
#include "platform/notifications.h"
#include "platform/run_loop.h"
#include "platform/service_management.h"
#include "protocol/CleanerRequest.h"

namespace quilbench {
namespace {

// The tool's own limit on a whole run.
constexpr auto kRunLimit = std::chrono::seconds(900);
// When this passes, waitForStragglers just returns, and the process tree is read as it then
// stands.
constexpr auto kStragglerLimit = std::chrono::seconds(120);

// The message id alone chooses between a plain and a journaled removal; the request text is the
// same for both. The 2 s delay must stay below kRequestWindowSeconds (3 s), or the helper stops
// accepting before the request comes.
std::vector<std::string> requestArguments(const simulator::ScaleMachine& contents, bool journaled) {
  const cleaner::CleanerRequest request{contents.editorCopies, contents.viewerCopies,
                                        contents.cleanerTool};
  return {"--delay", "2", "--id",
          std::to_string(journaled ? cleaner::kJournaledRequestMessageId
                                   : cleaner::kRequestMessageId),
          "--raw", cleaner::buildRequestText(request)};
}

std::vector<std::string> restoreArguments(const std::string& runId) {
  return {"--delay", "2", "--id", std::to_string(cleaner::kJournalRequestMessageId), "--raw",
          cleaner::buildJournalRequestText({cleaner::JournalRequest::Verb::Restore, runId})};
}

// What the helper logs when the tool bundle's seal does not hold.
constexpr std::string_view kBundleUnused = "CleanerHelper: Not using the files of [";

// Looks for `text` within single lines, so it cannot match across a line break. A log that cannot
// be opened counts as not saying it.
bool sharedLogSays(const LaidMachine& machine, std::string_view text) {
  std::ifstream log(machine.host(kSharedLogPath));
  for (std::string line; std::getline(log, line);)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// `end` must not lie before `start`: the difference is unsigned and would wrap. From 5,000,000,000
// to 8,500,000,000 gives 3.5.
double secondsBetween(std::uint64_t start, std::uint64_t end) {
  return static_cast<double>(end - start) / 1e9;
}

// Children the helper did not wait for may outlive it; the machine is not
// what the run leaves until they have ended too.
void waitForStragglers(ProcessEvents& events, pid_t helper, std::uint64_t startedFrom) {
  const auto deadline = std::chrono::steady_clock::now() + kStragglerLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    // The tree is asked for anew on each pass, so children recorded since the last one count too.
    // No tree means the helper's start was not seen, which leaves nothing to wait on.
    const auto tree = events.treeOf(helper, startedFrom);
    if (!tree || tree->running == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The helper blessed and sent `request` (request-sender's arguments) 2 s
// later, as the tool does.
ServedRun serve(const LaidMachine& machine, ProcessEvents* events,
                const std::vector<std::string>& request) {
  platform::RunLoop& loop = platform::RunLoop::current();
  auto hosted = platform::hosted::HostedPlatform::open(machine.hostRoot(), loop);
  if (!hosted) throw std::runtime_error(hosted.error().localizedDescription());
  const platform::Services& services = (*hosted)->services();
  ServedRun run;

  // Subscribed before the helper is blessed, so that no early notification is missed. The callback
  // holds `run` by reference; the observer is declared after it and so is destroyed first.
  auto observer = services.notifications.makeObserver(loop);
  if (!observer) throw std::runtime_error(observer.error().localizedDescription());
  for (const std::string_view name : {cleaner::kProgressNotification, cleaner::kDoneNotification,
                                      cleaner::kJournalResultNotification}) {
    (*observer)->observe(std::string(name), std::nullopt,
                         [&](const platform::Notification& posted) {
                           if (posted.name == cleaner::kJournalResultNotification) {
                             if (posted.userInfo)
                               run.journal = cleaner::JournalResultFrom(*posted.userInfo);
                             return;
                           }
                           if (posted.name != cleaner::kDoneNotification) {
                             ++run.progressNotifications;
                             return;
                           }
                           run.done = true;
                           loop.stop();
                         });
  }

  const auto blessed = std::chrono::steady_clock::now();
  // Taken before the bless, so that the helper's start falls after it and treeOf can pass over
  // earlier processes that had the same pid.
  const std::uint64_t blessedAt = ProcessEvents::now();
  auto helper =
      services.serviceManagement.blessHelper(machine.contents().cleanerTool, cleaner::kHelperLabel);
  if (!helper || !*helper) throw std::runtime_error("the helper could not be blessed");
  const pid_t helperPid = (*helper)->processId();
  PeakMemory helperMemory(helperPid);
  TimeSpent helperTime(helperPid);
  auto sender =
      services.processes.launch(machine.contents().cleanerTool + "/Contents/MacOS/QuilCleanerTool",
                                request);
  if (!sender) throw std::runtime_error(sender.error().localizedDescription());

  // After 900 s without a done notification the run still goes on to reap and measure the helper,
  // with `done` left false.
  const auto deadline = platform::RunLoop::Clock::now() + kRunLimit;
  while (!run.done && platform::RunLoop::Clock::now() < deadline) loop.runUntil(deadline);
  // Waited for here rather than through the platform, which then finds it
  // reaped already.
  const HostProcessRun ended = waitForChild(helperPid);
  // The helper's life as seen from here, bless to reaping. It stands as helperSeconds only when
  // the kernel's records lack the helper's start or end.
  const double seenSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - blessed).count();
  static_cast<void>((*sender)->wait());

  run.exitStatus = ended.exitStatus;
  run.peakResidentKiB = helperMemory.stopKiB();
  // Must come before its figures are read: they are plain doubles that the sampling thread writes
  // until it is joined.
  helperTime.stop();
  run.waitingSeconds = helperTime.waitingSeconds();
  run.blockedSeconds = helperTime.blockedSeconds();
  run.processorSeconds = helperTime.processorSeconds();
  run.usedToolsFiles = !sharedLogSays(machine, kBundleUnused);
  run.helperSeconds = seenSeconds;
  if (events) {
    waitForStragglers(*events, helperPid, blessedAt);
    run.processes = events->treeOf(helperPid, blessedAt);
    if (run.processes && run.processes->ended)
      run.helperSeconds = secondsBetween(run.processes->started, *run.processes->ended);
  }
  // A helper that lived 3.5 s worked for 0.5 s beyond its 3 s window.
  run.workSeconds = run.helperSeconds - kRequestWindowSeconds;
  return run;
}

}  // namespace

ServedRun serveRemovalOfEveryCopy(const LaidMachine& machine, ProcessEvents* events,
                                  bool journaled) {
  return serve(machine, events, requestArguments(machine.contents(), journaled));
}

ServedRun restoreRun(const LaidMachine& machine, ProcessEvents* events, const std::string& runId) {
  return serve(machine, events, restoreArguments(runId));
}

}  // namespace quilbench
