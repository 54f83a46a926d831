#include "cleaner-helper/service/PrsCleanerHelper.h"

#include <algorithm>
#include <chrono>

#include "cleaner-helper/service/CopyRemovalLoop.h"
#include "cleaner-helper/service/PerusaRemoval.h"
#include "cleaner-helper/service/PrivilegeDrop.h"
#include "cleaner-helper/service/QuillarRemoval.h"
#include "cleaner-helper/service/ServedRunEnd.h"
#include "platform/run_loop.h"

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
  QuillarRemoval editors(*served_);
  PerusaRemoval viewers(*served_, preferenceEditsAtOnce_);
  CopyRemovalLoop loop(*served_, notifications_);
  const auto editorCopies = loop.takenCopies(request.quillarPaths, editors);
  const auto viewerCopies = loop.takenCopies(request.perusaPaths, viewers);
  served_->keepAllBut(editorCopies, viewerCopies,
                      [&](const std::string& appPath, std::string_view bundleIdentifier) {
                        return bundleIdentifier == editors.bundleIdentifier()
                                   ? editors.trackOf(appPath)
                                   : viewers.trackOf(appPath);
                      });
  loop.removeCopies(editorCopies, editors);
  loop.removeCopies(viewerCopies, viewers);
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
