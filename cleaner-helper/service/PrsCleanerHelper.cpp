#include "cleaner-helper/service/PrsCleanerHelper.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "Installers/Common/src/RequestableCopies.h"
#include "cleaner-helper/primitives/ConsoleUser.h"
#include "cleaner-helper/primitives/PrivilegedService.h"
#include "cleaner-helper/primitives/RemovePath.h"
#include "cleaner-helper/remover/UninstallLog.h"
#include "cleaner-helper/service/EditorCopyRemoval.h"
#include "cleaner-helper/service/RequestedCopies.h"
#include "cleaner-helper/service/SharedLogDate.h"
#include "platform/bundle.h"
#include "platform/console_user.h"
#include "platform/files.h"
#include "platform/notifications.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/string_format.h"
#include "platform/system_log.h"
#include "platform/users.h"
#include "protocol/CleanerRequest.h"

namespace {

constexpr double kRunLoopSliceSeconds = 0.2;

}  // namespace

PrsCleanerHelper::PrsCleanerHelper(const platform::Services& services,
                                   std::vector<platform::CodeRequirement> authorizedClients)
    : services_(services),
      authorizedClients_(std::move(authorizedClients)),
      sharedLog_(services),
      runSteps_(services.clock, [this](const cleaner::RunStep& step) {
        post(cleaner::kStepNotification, cleaner::UserInfoOf(step));
      }) {}

PrsCleanerHelper::~PrsCleanerHelper() = default;

void PrsCleanerHelper::run() {
  openRequestPort();
  waitTillTimeout(kRequestWindowSeconds);
  // The port stays open so that late senders are not refused, but nothing
  // that arrives from now on is served.
  acceptingRequests_ = false;
  runDeadline_ = services_.clock.now() + kServedRunTimeLimit;
  processIdText_ = std::to_string(services_.processes.currentProcessId());

  const auto request = pendingRequest_ ? cleaner::splitRequestText(*pendingRequest_)
                                       : std::optional<cleaner::CleanerRequest>();
  if (request) {
    removeRequestedCopies(*request, *pendingSender_);
    finishServedRun();
  } else {
    writeLog("CleanerHelper: No app path received from CleanerTool...");
  }
  removePrivilegedHelperFromLaunchd();
  post(cleaner::kDoneNotification, std::nullopt);
}

void PrsCleanerHelper::openRequestPort() {
  auto port = services_.messagePorts.createLocal(
      cleaner::kRequestPortName,
      [this](std::int32_t messageId, const std::optional<std::string>& data,
             const platform::MessageSender& sender) { receiveMessage(messageId, data, sender); },
      services_.runLoop);
  if (!port) {
    services_.systemLog.writeFormat("CleanerHelper: Could not open the request port: %@",
                                    port.error().localizedDescription());
    return;
  }
  requestPort_ = std::move(port.value());
  acceptingRequests_ = true;
}

// A request carries the authority of whoever runs the tool: the person at the
// console, who authorized the clean-up, or root. (A helper that does not run
// as root also takes its own user, who can do all it can anyway.)
bool PrsCleanerHelper::isAuthorizedUser(std::uint32_t userId) const {
  if (userId == 0 || userId == services_.processes.currentUserId()) return true;
  const auto session = services_.dynamicStore.openSession(kConsoleUserSessionName);
  const auto consoleUser = session ? session->copyConsoleUser() : std::nullopt;
  return consoleUser && consoleUser->uid == userId;
}

bool PrsCleanerHelper::isAuthorizedSender(const platform::MessageSender& sender) const {
  if (!sender.code) return false;
  return std::any_of(authorizedClients_.begin(), authorizedClients_.end(),
                     [&](const auto& requirement) { return requirement.isSatisfiedBy(*sender.code); });
}

void PrsCleanerHelper::receiveMessage(std::int32_t messageId,
                                      const std::optional<std::string>& data,
                                      const platform::MessageSender& sender) {
  if (!acceptingRequests_ || messageId != cleaner::kRequestMessageId || !data) return;
  // The first request that proves the right is the administrator's choice;
  // nothing that comes after it, from whomever, takes its place.
  if (pendingRequest_) {
    services_.systemLog.writeFormat(
        "CleanerHelper: Ignored a request from process %@: the request of process %@ is served",
        sender.processId, pendingSenderProcess_);
    return;
  }
  if (const auto refusal = reasonToRefuse(sender)) {
    services_.systemLog.writeFormat("CleanerHelper: Ignored a request from process %@%@",
                                    sender.processId, *refusal);
    return;
  }
  // The tool names its own bundle, whose file lists, string table and
  // library the helper then trusts: it must be the bundle that sent.
  const auto request = cleaner::splitRequestText(*data);
  if (request && !isSendersBundle(request->cleanerAppPath, sender)) {
    services_.systemLog.writeFormat(
        "CleanerHelper: Ignored a request from process %@ naming [%@] as the cleaner tool, which "
        "is not the bundle it runs from",
        sender.processId, installer::ShownPath(request->cleanerAppPath));
    return;
  }
  pendingRequest_ = *data;
  pendingSender_ = sender.code;
  pendingSenderProcess_ = sender.processId;
}

std::optional<std::string> PrsCleanerHelper::reasonToRefuse(
    const platform::MessageSender& sender) const {
  if (!isAuthorizedSender(sender)) return std::string(", which is not the cleaner tool");
  if (!isAuthorizedUser(sender.userId)) {
    return platform::format(" of user %@, who is neither root nor at the console",
                            sender.userId);
  }
  if (sender.memoryOpenToItsUser) {
    return std::string(", whose memory other processes of its user can write");
  }
  if (!sender.authorization) return std::string(", which holds no authorization");
  const auto proof = services_.authorization.checkExternalForm(
      *sender.authorization, cleaner::kRemoveRight, {sender.processId, sender.userId});
  if (!proof) {
    return platform::format(", whose authorization does not hold: %@",
                            proof.error().localizedDescription());
  }
  return std::nullopt;
}

bool PrsCleanerHelper::isSendersBundle(std::string_view cleanerPath,
                                       const platform::MessageSender& sender) {
  return sender.code && sender.code->bundlePath ==
                            std::string(platform::path::withoutTrailingSlashes(cleanerPath));
}

void PrsCleanerHelper::removeRequestedCopies(const cleaner::CleanerRequest& request,
                                             const platform::CodeIdentity& tool) {
  cleanerAppPath_ = request.cleanerAppPath;
  rTool = std::make_unique<TFRemoverTool>(services_);
  rTool->endProgramsBy(runDeadline_);
  writeLog(platform::format("CleanerHelper: Cleaner AppPath = %@", cleanerAppPath_));
  cleanerFiles_ = std::make_unique<SealedBundleFiles>(services_.files, services_.codeSigning,
                                                      cleanerAppPath_, sealOfCleanerBundle(tool));
  rTool->readCleanerBundleThrough(*cleanerFiles_);
  trustCopies();

  const auto editors = takenCopies(request.quillarPaths, cleaner::kEditorBundleIdentifier);
  const auto viewers = takenCopies(request.perusaPaths, cleaner::kViewerBundleIdentifier);
  staying_ = std::make_unique<StayingCopies>(
      services_, editors, viewers,
      [this](const std::string& appPath, std::string_view bundleIdentifier) {
        return trackOfCopy(appPath, bundleIdentifier);
      });
  rTool->keepWhatStaysWith(*staying_);

  for (const auto& appPath : editors) {
    if (runIsOver(appPath)) continue;
    userInfo_[std::string(cleaner::kAppPathKey)] = appPath;
    post(cleaner::kProgressNotification, userInfo_);
    if (const auto distrust = distrustOf(appPath, cleaner::kEditorBundleIdentifier))
      removeOnlyTheBundle(appPath, *distrust);
    else
      removeQuillarApp(appPath);
    trust_->forget(appPath);
    sweepUninstallLogsIntoSharedLog();
    userInfo_.clear();
  }
  for (const auto& appPath : viewers) {
    if (runIsOver(appPath)) continue;
    userInfo_[std::string(cleaner::kAppPathKey)] = appPath;
    post(cleaner::kProgressNotification, userInfo_);
    if (const auto distrust = distrustOf(appPath, cleaner::kViewerBundleIdentifier))
      removeOnlyTheBundle(appPath, *distrust);
    else
      removePerusaApp(appPath);
    trust_->forget(appPath);
    userInfo_.clear();
  }
}

std::optional<platform::BundleSeal> PrsCleanerHelper::sealOfCleanerBundle(
    const platform::CodeIdentity& tool) {
  auto seal =
      services_.codeSigning.sealOfBundle(platform::path::withoutTrailingSlashes(cleanerAppPath_));
  if (!seal) {
    writeLog(platform::format("CleanerHelper: Not using the files of [%@]: %@", cleanerAppPath_,
                              seal.error().localizedDescription()));
    return std::nullopt;
  }
  if (seal->signer.signingIdentifier != tool.signingIdentifier ||
      seal->signer.leafSubjectCommonName != tool.leafSubjectCommonName) {
    writeLog(platform::format(
        "CleanerHelper: Not using the files of [%@]: its seal is signed as “%@”, not as the tool "
        "that sent the request",
        cleanerAppPath_, seal->signer.signingIdentifier));
    return std::nullopt;
  }
  return std::move(*seal);
}

std::vector<std::string> PrsCleanerHelper::takenCopies(const std::vector<std::string>& appPaths,
                                                       std::string_view bundleIdentifier) {
  std::vector<std::string> taken;
  for (const std::string& appPath : appPaths) {
    if (auto reason = ReasonToSkipRequestedCopy(services_.files, appPath, bundleIdentifier)) {
      writeLog(platform::format("CleanerHelper: Skipped [%@]: %@", installer::ShownPath(appPath),
                                *reason));
      continue;
    }
    // Named twice, a copy is removed once: the second removal would find no
    // copy, and one that finds none still takes what every copy shares.
    if (std::find(taken.begin(), taken.end(), appPath) != taken.end()) {
      writeLog(platform::format("CleanerHelper: Skipped [%@]: named before",
                                installer::ShownPath(appPath)));
      continue;
    }
    taken.push_back(appPath);
  }
  return taken;
}

bool PrsCleanerHelper::runIsOver(const std::string& appPath) {
  if (!runDeadline_ || services_.clock.now() < *runDeadline_) return false;
  writeLog(platform::format("CleanerHelper: Skipped [%@]: the run's %@ seconds were up",
                            installer::ShownPath(appPath), kServedRunTimeLimit.count()));
  return true;
}

void PrsCleanerHelper::sweepUninstallLogsIntoSharedLog() {
  const auto applicationSupport = services_.files.localApplicationSupportDirectory(false);
  if (!applicationSupport) return;
  const auto entries = services_.files.walk(*applicationSupport);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!IsUninstallLogPath(entry.relativePath)) continue;
    const std::string fullPath =
        platform::path::appendingComponent(*applicationSupport, entry.relativePath);
    // Gone with a folder removed earlier in this sweep.
    if (!services_.files.existsNoFollow(fullPath)) continue;
    // Never through a link: the shared log is handed to the console user.
    const auto text = services_.files.readRegularFileText(fullPath, kMaximumUninstallLogSize);
    // The remover's own lines, as they are; a log somebody else wrote into a
    // folder they can write is one entry on one line, never lines of its own.
    const auto attributes = services_.files.attributes(fullPath);
    const bool roots = attributes && attributes->ownerId == 0;
    if (!text) {
      writeLogEntry(std::string());
    } else {
      writeLogEntry(roots ? *text : platform::escapingControlCharacters(*text));
    }
    (void)services_.files.removeItem(fullPath);
  }
}

void PrsCleanerHelper::removeQuillarApp(const std::string& appPath) {
  EditorCopyRemoval(services_, *rTool, cleanerAppPath_, runDeadline_,
                    [this](std::string_view message) { writeLog(message); })
      .remove(appPath, getBundleMajorVersion(appPath), reasonNotToRunTheRemoverToolOf(appPath));
}

void PrsCleanerHelper::post(std::string_view name,
                            const std::optional<platform::plist::Dictionary>& userInfo) {
  const auto posted = services_.notifications.post(
      platform::Notification{std::string(name), processIdText_, userInfo});
  if (!posted) {
    services_.systemLog.writeFormat("CleanerHelper: Could not post %@: %@", name,
                                    posted.error().localizedDescription());
  }
}

void PrsCleanerHelper::writeLog(std::string_view message) {
  // Every message is one entry on one line, whatever paths it names.
  writeLogEntry(platform::escapingControlCharacters(message));
}

void PrsCleanerHelper::logUnlistedUsers(const platform::Error& error, std::string_view left) {
  writeLog(platform::format("CleanerHelper: Could not list the users in /Users: %@; %@ stay",
                            error.localizedDescription(), left));
}

void PrsCleanerHelper::writeLogEntry(std::string_view message) {
  const std::string date = FormatSharedLogDate(services_.clock.localDate(services_.clock.now()));
  sharedLog_.append(platform::format("\n%@ - %@", date, message));
}

void PrsCleanerHelper::waitTillTimeout(double seconds) {
  // Ends at its date, however long a turn of the loop takes: a crowd of
  // senders cannot stretch the request window.
  using Seconds = std::chrono::duration<double>;
  using platform::RunLoop;
  const auto toDuration = [](double s) {
    return std::chrono::duration_cast<RunLoop::Duration>(Seconds(s));
  };
  const RunLoop::TimePoint end = RunLoop::Clock::now() + toDuration(seconds);
  for (auto now = RunLoop::Clock::now(); now < end; now = RunLoop::Clock::now())
    services_.runLoop.runUntil(std::min(now + toDuration(kRunLoopSliceSeconds), end));
}

int PrsCleanerHelper::getBundleMajorVersion(const std::string& appPath) const {
  const auto bundle = platform::Bundle::open(copyFiles(), appPath);
  if (!bundle) return -1;
  const auto version = bundle->infoString("CFBundleVersion");
  if (!version) return -1;
  const auto firstDot = version->find('.');
  const auto secondDot = firstDot == std::string::npos ? firstDot : version->find('.', firstDot + 1);
  if (secondDot == std::string::npos) return -1;
  long long major = 0;
  for (char c : *version) {
    if (c < '0' || c > '9') break;
    major = std::min<long long>(major * 10 + (c - '0'), std::numeric_limits<int>::max());
  }
  return static_cast<int>(major);
}

void PrsCleanerHelper::deleteAtPath(const std::string& path) {
  const PathRemovalOutcome outcome = RemovePath(services_.files, path);
  switch (outcome.kind) {
    case PathRemovalOutcome::Kind::Missing:
      return writeLog(platform::format("CleanerHelper: FileMissing: Could not remove [%@]", path));
    case PathRemovalOutcome::Kind::Removed:
      return writeLog(platform::format("CleanerHelper: Removed [%@]", path));
    case PathRemovalOutcome::Kind::Protected:
    case PathRemovalOutcome::Kind::Failed:
      return writeLog(platform::format("CleanerHelper: Error removing file [%@]. Error=[%@]", path,
                                       outcome.description()));
  }
}

void PrsCleanerHelper::removePrivilegedHelperFromLaunchd() {
  const PrivilegedServiceRemoval removal =
      RemovePrivilegedService(services_.files, cleaner::kHelperLabel);
  if (!removal.launchdPlist) writeLog("CleanerHelper: Unable to remove launchd plist");
  if (!removal.executable) writeLog("CleanerHelper: Unable to remove the privileged helper");
}
