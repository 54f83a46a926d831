/*
 * Serves at most one clean-up request per run and then removes the helper's own installation. The
 * run loop delivers messages to receiveMessage during a fixed window, and an admitted one is
 * parked in pendingRequest_; nothing is acted on until the window has closed. run then splits the
 * text, goes through the editor copies and the viewer copies with a progress notification for
 * each, removes the launchd plist and executable, and posts the done notification. Messages for
 * people go to the shared log through writeLog, while refusals and posting failures go to the
 * system log.
 */
#include "cleaner-helper/PrsCleanerHelper.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "cleaner-helper/ConsoleUser.h"
#include "cleaner-helper/SharedLogDate.h"
#include "cleaner-helper/protocol/CleanerRequest.h"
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
#include "platform/utf8.h"

namespace {

constexpr std::string_view kLaunchDaemonsFolder = "/Library/LaunchDaemons";
constexpr std::string_view kPrivilegedHelperToolsFolder = "/Library/PrivilegedHelperTools";
constexpr std::string_view kLocalApplicationSupport = "/Library/Application Support";
constexpr double kRunLoopSliceSeconds = 0.2;

}  // namespace

PrsCleanerHelper::PrsCleanerHelper(std::vector<platform::CodeRequirement> authorizedClients,
                                   const platform::Clock& clock)
    : authorizedClients_(std::move(authorizedClients)), clock_(clock) {}

PrsCleanerHelper::~PrsCleanerHelper() = default;

void PrsCleanerHelper::run() {
  openRequestPort();
  // receiveMessage runs inside this call, as the loop turns; without it pendingRequest_ would stay
  // empty. The full window is waited out even when a request comes early.
  waitTillTimeout(kRequestWindowSeconds);
  // The port stays open so that late senders are not refused, but nothing
  // that arrives from now on is served.
  acceptingRequests_ = false;
  // Set before the first post, since every notification carries it as the sender's process id.
  processIdText_ = std::to_string(platform::currentProcessId());

  const auto request = pendingRequest_ ? cleaner::splitRequestText(*pendingRequest_)
                                       : std::optional<cleaner::CleanerRequest>();
  if (request) {
    serveRequest(*request);
  } else {
    writeLog("CleanerHelper: No app path received from CleanerTool...");
  }
  // Done whether or not a request was served, and before the done notification, so that a listener
  // who acts on that finds the removal already tried.
  removePrivilegedHelperFromLaunchd();
  post(cleaner::kDoneNotification, std::nullopt);
}

// The callback captures `this`, so the helper must stay in place while the port is open. When the
// port cannot be opened the run is not cut short: it waits out the window and takes the path for
// no request.
void PrsCleanerHelper::openRequestPort() {
  auto port = platform::LocalMessagePort::create(
      cleaner::kRequestPortName,
      [this](std::int32_t messageId, const std::optional<std::string>& data,
             const platform::MessageSender& sender) { receiveMessage(messageId, data, sender); },
      platform::RunLoop::current());
  if (!port) {
    platform::systemLogFormat("CleanerHelper: Could not open the request port: %@",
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
  // Settled without asking for the console session, so root is admitted even when nobody is logged
  // in. For others, a session that cannot be opened or has no user means refusal.
  if (userId == 0 || userId == platform::currentUserId()) return true;
  const auto session = platform::DynamicStoreSession::open(kConsoleUserSessionName);
  const auto consoleUser = session ? session->copyConsoleUser() : std::nullopt;
  return consoleUser && consoleUser->uid == userId;
}

// Satisfying one requirement is enough. A sender without code information is refused, and so is
// everyone when the list is empty.
bool PrsCleanerHelper::isAuthorizedSender(const platform::MessageSender& sender) const {
  if (!sender.code) return false;
  return std::any_of(authorizedClients_.begin(), authorizedClients_.end(),
                     [&](const auto& requirement) { return requirement.isSatisfiedBy(*sender.code); });
}

// Both checks must pass: the right program and the right user. A refused message leaves
// pendingRequest_ as it was, while a later admitted one replaces an earlier one, so the last
// before the window closes is served.
void PrsCleanerHelper::receiveMessage(std::int32_t messageId,
                                      const std::optional<std::string>& data,
                                      const platform::MessageSender& sender) {
  if (!acceptingRequests_ || messageId != cleaner::kRequestMessageId || !data) return;
  if (!isAuthorizedSender(sender)) {
    platform::systemLogFormat("CleanerHelper: Ignored a request from process %@, which is not the cleaner tool",
                              sender.processId);
    return;
  }
  if (!isAuthorizedUser(sender.userId)) {
    platform::systemLogFormat(
        "CleanerHelper: Ignored a request from process %@ of user %@, who is neither root nor at the console",
        sender.processId, sender.userId);
    return;
  }
  if (platform::isValidUtf8(*data)) {
    pendingRequest_ = *data;
  } else {
    // An admitted message that is not valid UTF-8 also cancels the request held before it.
    pendingRequest_.reset();
  }
}

void PrsCleanerHelper::serveRequest(const cleaner::CleanerRequest& request) {
  cleanerAppPath_ = request.cleanerAppPath;
  rTool = std::make_unique<TFRemoverTool>();
  writeLog(platform::format("CleanerHelper: Cleaner AppPath = %@", cleanerAppPath_));

  for (const auto& appPath : request.quillarPaths) {
    // Filled before the post and cleared after the copy, so each notification names just the copy
    // about to be handled.
    userInfo_[std::string(cleaner::kAppPathKey)] = appPath;
    post(cleaner::kProgressNotification, userInfo_);
    removeQuillarApp(appPath);
    sweepUninstallLogsIntoSharedLog();
    userInfo_.clear();
  }
  for (const auto& appPath : request.perusaPaths) {
    userInfo_[std::string(cleaner::kAppPathKey)] = appPath;
    post(cleaner::kProgressNotification, userInfo_);
    removePerusaApp(appPath);
    userInfo_.clear();
  }
  finishServedRun();
}

void PrsCleanerHelper::sweepUninstallLogsIntoSharedLog() {
  const auto entries = platform::files::walk(kLocalApplicationSupport);
  if (!entries) return;
  for (const auto& entry : *entries) {
    // The marker may stand anywhere in the relative path, a folder's name included:
    // `Uninst-a/b.log` is taken, `a/b.log` is not.
    if (platform::path::extension(entry.relativePath) != "log" ||
        entry.relativePath.find("Uninst-") == std::string::npos) {
      continue;
    }
    const std::string fullPath = platform::path::appendingComponent(kLocalApplicationSupport,
                                                                    entry.relativePath);
    // Gone with a folder removed earlier in this sweep.
    if (!platform::files::existsNoFollow(fullPath)) continue;
    // Never through a link: the shared log is handed to the console user.
    const auto text = platform::files::readRegularFileText(fullPath);
    // A file that cannot be read still leaves a dated, empty entry.
    writeLog(text ? *text : std::string());
    (void)platform::files::removeItem(fullPath);
  }
}

void PrsCleanerHelper::removeQuillarApp(const std::string& appPath) {
  platform::systemLogFormat("CleanerHelper: removeQuillarApp reached for [%@]; editor copies are left in place by this build",
                            appPath);
}

void PrsCleanerHelper::removePerusaApp(const std::string& appPath) {
  platform::systemLogFormat("CleanerHelper: removePerusaApp reached for [%@]; viewer copies are left in place by this build",
                            appPath);
}

void PrsCleanerHelper::finishServedRun() {
  platform::systemLog("CleanerHelper: finishServedRun reached; shared components are left as they are by this build");
}

// A failed post is logged and otherwise ignored, so the clean-up does not depend on anyone being
// told.
void PrsCleanerHelper::post(std::string_view name,
                            const std::optional<platform::plist::Dictionary>& userInfo) {
  const auto posted = platform::postDistributedNotification(
      {std::string(name), processIdText_, userInfo});
  if (!posted) {
    platform::systemLogFormat("CleanerHelper: Could not post %@: %@", name,
                              posted.error().localizedDescription());
  }
}

// Appends by reading the whole log and writing it back with the new entry, so each call costs more
// as the log grows. A log that cannot be read counts as empty, and the text then starts with a
// line break.
void PrsCleanerHelper::writeLog(std::string_view message) {
  const std::string date = FormatSharedLogDate(clock_.localDate(clock_.now()));
  const auto existing = platform::files::readRegularFileText(kSharedLogPath);
  const std::string text = platform::format("%@\n%@ - %@", existing ? *existing : std::string(),
                                            date, message);
  (void)platform::files::writeAtomically(kSharedLogPath, text);
}

// Turns the loop in slices of 0.2 s and counts slices, not measured time: 0.5 s takes three, as
// 0.3, 0.1 and -0.1 remain after them.
void PrsCleanerHelper::waitTillTimeout(double seconds) {
  using Seconds = std::chrono::duration<double>;
  auto& loop = platform::RunLoop::current();
  for (double remaining = seconds; remaining > 0; remaining -= kRunLoopSliceSeconds) {
    loop.runUntil(platform::RunLoop::Clock::now() +
                  std::chrono::duration_cast<platform::RunLoop::Duration>(
                      Seconds(kRunLoopSliceSeconds)));
  }
}

// Demands at least two dots: `12.3.4` gives 12, but `12.3` gives -1, as do a missing bundle and a
// missing version. Text that starts with a non-digit, such as `b1.2.3`, gives 0.
int PrsCleanerHelper::getBundleMajorVersion(const std::string& appPath) const {
  const auto bundle = platform::Bundle::open(appPath);
  if (!bundle) return -1;
  const auto version = bundle->infoString("CFBundleVersion");
  if (!version) return -1;
  const auto firstDot = version->find('.');
  const auto secondDot = firstDot == std::string::npos ? firstDot : version->find('.', firstDot + 1);
  if (secondDot == std::string::npos) return -1;
  long long major = 0;
  for (char c : *version) {
    if (c < '0' || c > '9') break;
    // Capped at each digit, so a long run of digits can overflow neither `major` nor the cast to
    // int.
    major = std::min<long long>(major * 10 + (c - '0'), std::numeric_limits<int>::max());
  }
  return static_cast<int>(major);
}

// The outcome is told only in the shared log; a caller gets nothing back and goes on after a
// failure.
void PrsCleanerHelper::deleteAtPath(const std::string& path) {
  if (!platform::files::exists(path)) {
    writeLog(platform::format("CleanerHelper: FileMissing: Could not remove [%@]", path));
    return;
  }
  const auto removed = platform::files::removeItem(path);
  if (removed) {
    writeLog(platform::format("CleanerHelper: Removed [%@]", path));
  } else {
    writeLog(platform::format("CleanerHelper: Error removing file [%@]. Error=[%@]", path,
                              removed.error().localizedDescription()));
  }
}

// The two removals are independent: a plist that cannot be removed is logged, and the executable
// is still tried.
void PrsCleanerHelper::removePrivilegedHelperFromLaunchd() {
  const std::string launchdPlist = platform::path::appendingExtension(
      platform::path::appendingComponent(kLaunchDaemonsFolder, kHelperLabel), "plist");
  if (!platform::files::removeItem(launchdPlist)) {
    writeLog("CleanerHelper: Unable to remove launchd plist");
  }
  const std::string executable =
      platform::path::appendingComponent(kPrivilegedHelperToolsFolder, kHelperLabel);
  if (!platform::files::removeItem(executable)) {
    writeLog("CleanerHelper: Unable to remove the privileged helper");
  }
}
