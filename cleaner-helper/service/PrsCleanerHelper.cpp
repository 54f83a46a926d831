#include "cleaner-helper/service/PrsCleanerHelper.h"

#include <algorithm>
#include <chrono>

#include "cleaner-helper/service/CopyRemovalLoop.h"
#include "cleaner-helper/service/PrivilegeDrop.h"
#include "cleaner-helper/service/ProductRemovers.h"
#include "cleaner-helper/service/ServedRunEnd.h"
#include "platform/run_loop.h"
#include "platform/string_format.h"

// The removal request names the tool's bundle in its third field.
std::optional<std::string> PrsCleanerHelper::cleanerBundleOf(std::string_view removalText) {
  const auto request = cleaner::splitRequestText(removalText);
  if (!request) return std::nullopt;
  return request->cleanerAppPath;
}

PrsCleanerHelper::PrsCleanerHelper(const platform::Services& services,
                                   std::vector<platform::CodeRequirement> authorizedClients,
                                   std::size_t preferenceEditsAtOnce,
                                   std::vector<OtherKind> otherKinds)
    : services_(services),
      preferenceEditsAtOnce_(preferenceEditsAtOnce),
      log_(services),
      actions_(services, log_),
      notifications_(services),
      runSteps_(services.clock,
                [this](const cleaner::RunStep& step) {
                  notifications_.post(cleaner::kStepNotification, cleaner::UserInfoOf(step));
                }),
      otherKinds_(std::move(otherKinds)),
      gate_(services, std::move(authorizedClients), kindsServed(otherKinds_)) {}

std::vector<RequestGate::Kind> PrsCleanerHelper::kindsServed(
    const std::vector<OtherKind>& otherKinds) {
  std::vector<RequestGate::Kind> kinds = {{cleaner::kRequestMessageId, cleanerBundleOf}};
  for (const OtherKind& other : otherKinds) kinds.push_back(other.kind);
  return kinds;
}

PrsCleanerHelper::~PrsCleanerHelper() = default;

void PrsCleanerHelper::run() {
  gate_.open();
  waitTillTimeout(kRequestWindowSeconds);
  gate_.close();
  runDeadline_ = services_.clock.now() + kServedRunTimeLimit;

  const auto& admitted = gate_.admitted();
  const auto other =
      std::find_if(otherKinds_.begin(), otherKinds_.end(), [&](const OtherKind& kind) {
        return admitted && kind.kind.messageId == admitted->messageId;
      });
  const auto request = admitted && other == otherKinds_.end()
                           ? cleaner::splitRequestText(admitted->text)
                           : std::optional<cleaner::CleanerRequest>();
  if (other != otherKinds_.end()) {
    other->serve(*admitted, *this);
  } else if (request) {
    removeRequestedCopies(*request, admitted->sender);
    finishServedRun();
  } else {
    writeLog("CleanerHelper: No app path received from CleanerTool...");
  }
  removePrivilegedHelperFromLaunchd();
  notifications_.post(cleaner::kDoneNotification, std::nullopt);
}

void PrsCleanerHelper::removeRequestedCopies(const cleaner::CleanerRequest& request,
                                             const platform::CodeIdentity& tool) {
  served_ =
      std::make_unique<ServedRun>(services_, actions_, request.cleanerAppPath, tool, runDeadline_);
  // Each product's remover takes its copies, once every product's are
  // known to stay or go.
  struct Removal {
    std::unique_ptr<ProductRemover> remover;
    std::vector<std::string> copies;
  };
  std::vector<Removal> removals;
  std::vector<StayingCopies::Taken> taken;
  CopyRemovalLoop loop(*served_, notifications_);
  for (const products::Product* product : products::AllProducts()) {
    auto remover = MakeRemoverOf(*product, *served_, preferenceEditsAtOnce_);
    if (!remover) {
      writeLog(platform::format("CleanerHelper: No remover for %@", product->name));
      continue;
    }
    auto copies = loop.takenCopies(request.pathsOf(*product), *remover);
    taken.push_back({product, copies});
    removals.push_back({std::move(remover), std::move(copies)});
  }
  served_->keepAllBut(taken, [&](const std::string& appPath, std::string_view bundleIdentifier) {
    for (const Removal& removal : removals)
      if (removal.remover->bundleIdentifier() == bundleIdentifier)
        return removal.remover->trackOf(appPath);
    return std::optional<std::string>();
  });
  for (Removal& removal : removals) loop.removeCopies(removal.copies, *removal.remover);
}

void PrsCleanerHelper::finishServedRun() { ServedRunEnd(*served_, runSteps_).finish(); }

void PrsCleanerHelper::dropRootPrivileges() { DropRootPrivileges(services_); }

void PrsCleanerHelper::waitTillTimeout(double seconds) {
  // Ends at its date, however long a turn of the loop takes: a crowd of
  // senders cannot stretch the request window.
  using platform::RunLoop;
  const RunLoop::TimePoint end =
      RunLoop::Clock::now() +
      std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(seconds));
  platform::runUntil(
      services_.runLoop, [] { return false; }, end);
}
