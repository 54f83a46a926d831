/*
 * Answers two kinds of request: a removal carried out as a journaled run, and list, restore or
 * purge of the runs kept. Each handler parses the admitted text, works through the helper's
 * services and reports back by notification. The journaled removal hands its work to a second
 * helper built on the run's services, while the other requests work on the real ones. The storage
 * given at registration is shared by both handlers.
 */
#include "cleaner-helper/journal/JournalRequests.h"

#include "cleaner-helper/journal/JournaledRun.h"
#include "cleaner-helper/journal/QuarantineSpace.h"
#include "cleaner-helper/journal/RunJournal.h"
#include "cleaner-helper/journal/RunList.h"
#include "cleaner-helper/journal/RunPurge.h"
#include "cleaner-helper/journal/RunRestore.h"
#include "cleaner-helper/plan/RemovalPlan.h"
#include "platform/string_format.h"
#include "products/ProductRegistry.h"
#include "protocol/CleanerRequest.h"
#include "protocol/JournalRequest.h"

namespace journal {
namespace {

using cleaner::JournalRequest;
using cleaner::JournalResult;
using Verb = JournalRequest::Verb;

// A failure goes to the log as well as to the tool. A success is posted without a log line, so
// callers write their own.
void postResult(PrsCleanerHelper& helper, const JournalResult& result) {
  if (!result.succeeded) helper.writeLog("CleanerHelper: " + result.message);
  helper.notifications().post(cleaner::kJournalResultNotification, cleaner::UserInfoOf(result));
}

// The request's copies, removed by the helper's own code on the services
// of a journaled run, which first checks that its quarantine has the room
// the plan of the run says.
void serveJournaledRemoval(const RequestGate::Request& admitted, PrsCleanerHelper& helper,
                           platform::JournalStorage& storage) {
  const auto request = cleaner::splitRequestText(admitted.text);
  if (!request) {
    helper.writeLog("CleanerHelper: No app path received from CleanerTool...");
    return;
  }
  // The plan and its space are worked out on the real services, before a run exists, because start
  // refuses a run that lacks room.
  const platform::Services& real = helper.services();
  const QuarantineSpace space =
      QuarantineSpaceOf(PlanRemoval(real, *request), real.files, storage, Count::WrittenOnly);
  std::vector<std::string> copies;
  // The copies of every product are gathered into one list, which the run writes at the head of
  // its journal.
  for (const products::Product* product : products::AllProducts()) {
    const std::vector<std::string>& paths = request->pathsOf(*product);
    copies.insert(copies.end(), paths.begin(), paths.end());
  }
  // Nothing has been removed yet at this point, so a run that cannot start leaves the requested
  // copies as they were.
  auto run = JournaledRun::start(real, storage, copies, space);
  if (!run) {
    postResult(helper, {.message = platform::format("The journaled run did not start: %@",
                                                    run.error().localizedDescription())});
    return;
  }
  helper.writeLog(platform::format(
      "CleanerHelper: Journaled run %@: what it removes is kept in the quarantine", (*run)->id()));
  // Posted before the removal begins: success here means that the run has started and gives its
  // id, not that the copies are gone.
  postResult(helper, {.succeeded = true, .runId = (*run)->id()});

  // The same removal code runs on the journaling services, so its changes pass through the run.
  // The run is declared earlier and so is destroyed after this helper, which keeps those services
  // alive for as long as the helper exists.
  PrsCleanerHelper journaled((*run)->services(), {}, helper.preferenceEditsAtOnce());
  // The new helper takes over the deadline of the one that received the request.
  journaled.setRunDeadline(helper.runDeadline());
  journaled.removeRequestedCopies(*request, admitted.sender);
  journaled.finishServedRun();
}

// Posts one notification for each run, and the caller posts the returned result after them. With
// three runs kept, three run notifications go out and then a result with runs = 3. Having no runs
// is a success with a count of 0.
JournalResult listed(PrsCleanerHelper& helper) {
  const auto runs = ListRuns(helper.services().files);
  if (!runs) {
    return {.message = "The kept runs could not be listed: " + runs.error().localizedDescription()};
  }
  for (const RunSummary& run : *runs) {
    helper.notifications().post(
        cleaner::kJournalRunNotification,
        cleaner::UserInfoOf(cleaner::KeptRun{run.id, run.started, run.copies, run.bytes}));
  }
  return {.succeeded = true, .runs = static_cast<std::int64_t>(runs->size())};
}

// Places the restore left alone do not make it a failure: they are logged, posted and counted, and
// the result still says succeeded. A failed result means that RestoreRun itself returned an error.
JournalResult restored(PrsCleanerHelper& helper, platform::JournalStorage& storage,
                       const std::string& runId) {
  const auto report = RestoreRun(helper.services(), storage, runId);
  if (!report) {
    return {.message = platform::format("Run %@ was not restored: %@", runId,
                                        report.error().localizedDescription())};
  }
  for (const RestoreReport::Left& left : report->left) {
    helper.writeLog(platform::format("CleanerHelper: Restore of run %@ left [%@] alone: %@", runId,
                                     left.path, left.reason));
  }
  // The log gets every place left, the notifications at most kMaximumLeftPosted of them. The count
  // in the result covers them all, so the tool can tell that some were not posted.
  for (std::size_t i = 0; i < report->left.size() && i < cleaner::kMaximumLeftPosted; ++i) {
    helper.notifications().post(
        cleaner::kJournalLeftNotification,
        cleaner::UserInfoOf(cleaner::LeftPlace{report->left[i].path, report->left[i].reason}));
  }
  helper.writeLog(platform::format("CleanerHelper: Restored run %@: %@ places put back, %@ left",
                                   runId, report->restored.size(), report->left.size()));
  return {.succeeded = true,
          .runId = runId,
          .restored = static_cast<std::int64_t>(report->restored.size()),
          .left = static_cast<std::int64_t>(report->left.size())};
}

// Removes one named run or all those older than the given days. Both forms answer with a list of
// ids, the single purge with a list of one.
JournalResult purged(PrsCleanerHelper& helper, const JournalRequest& request) {
  platform::FileSystem& files = helper.services().files;
  if (request.verb == Verb::Purge) {
    if (const auto gone = PurgeRun(files, request.runId); !gone) {
      return {.message = platform::format("Run %@ was not purged: %@", request.runId,
                                          gone.error().localizedDescription())};
    }
    helper.writeLog(platform::format("CleanerHelper: Purged run %@", request.runId));
    return {.succeeded = true, .purged = {request.runId}};
  }
  const auto gone = PurgeRunsOlderThan(files, helper.services().clock, request.days);
  if (!gone) {
    return {.message = "The old runs were not purged: " + gone.error().localizedDescription()};
  }
  for (const std::string& id : *gone)
    helper.writeLog(platform::format("CleanerHelper: Purged run %@", id));
  return {.succeeded = true, .purged = *gone};
}

// Parses the request, checks the run id where the verb uses one, then posts the result of the
// matching function.
void serveJournalRequest(const RequestGate::Request& admitted, PrsCleanerHelper& helper,
                         platform::JournalStorage& storage) {
  const auto request = cleaner::parseJournalRequestText(admitted.text);
  if (!request) {
    postResult(helper, {.message = "The request on the kept runs could not be read."});
    return;
  }
  // Whatever the sender wrote: a run id never names a path.
  const bool namesRun = request->verb == Verb::Restore || request->verb == Verb::Purge;
  // This check stands before the switch so that text which is not an id reaches neither the
  // restore nor the purge. The other verbs do not use runId and skip it.
  if (namesRun && !IsRunId(request->runId)) {
    postResult(helper,
               {.message = platform::format("“%@” is not the id of a run.", request->runId)});
    return;
  }
  // Both purge verbs go to one function, which looks at the verb again to tell them apart.
  switch (request->verb) {
    case Verb::List:
      return postResult(helper, listed(helper));
    case Verb::Restore:
      return postResult(helper, restored(helper, storage, request->runId));
    case Verb::Purge:
    case Verb::PurgeOlderThan:
      return postResult(helper, purged(helper, *request));
  }
}

}  // namespace

// Each entry pairs a message id and a function that finds the bundle with the handler for that
// message. The handlers capture storage by reference.
std::vector<PrsCleanerHelper::OtherKind> JournalRequestKinds(platform::JournalStorage& storage) {
  return {
      {{cleaner::kJournaledRequestMessageId, PrsCleanerHelper::cleanerBundleOf},
       [&storage](const RequestGate::Request& admitted, PrsCleanerHelper& helper) {
         serveJournaledRemoval(admitted, helper, storage);
       }},
      // It names no bundle: nothing is read from the sender's.
      {{cleaner::kJournalRequestMessageId,
        [](std::string_view) { return std::optional<std::string>(); }},
       [&storage](const RequestGate::Request& admitted, PrsCleanerHelper& helper) {
         serveJournalRequest(admitted, helper, storage);
       }},
  };
}

}  // namespace journal
