/*
 * Turns the helper's notifications into progress on a page, and decides which posts count as the
 * helper's. The observer puts the sender of a post to the sender check first; what passes goes to
 * the handler, such as the callback that moves the bar, rewrites the lines or, on done, sets a
 * global flag. The sender check remembers the first root process it meets, so its answers depend
 * on the order of the posts. Once the run is over, showProcessed puts the page in its final state,
 * however many notifications came.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/HelperProgress.h"

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"
#include "platform/console_user.h"
#include "platform/string_format.h"
#include "platform/system_log.h"
#include "protocol/CleanerRequest.h"
#include "protocol/JournalRequest.h"
#include "protocol/RunStep.h"

namespace {

constexpr double kFullBar = 100;
constexpr std::string_view kConsoleSessionName = "QuilCleanerTool";

// A component without a case here gets the shared components' name, so a new one needs its own
// case to be told apart.
ToolText nameOf(cleaner::RunStep::Component component) {
  using Part = cleaner::RunStep::Component;
  switch (component) {
    case Part::BrowserPlugins:
      return kBrowserPluginsComponent;
    case Part::FirefoxExtension:
      return kFirefoxExtensionComponent;
    case Part::PrintComponents:
      return kPrintComponentsComponent;
    case Part::WordAddIn:
      return kWordAddInComponent;
    case Part::PowerPointAddIn:
      return kPowerPointAddInComponent;
    case Part::ExcelAddIn:
      return kExcelAddInComponent;
  }
  return kSharedComponentsComponent;
}

std::string textOf(const cleaner::RunStep& step, const Translator& texts) {
  using Kind = cleaner::RunStep::Kind;
  switch (step.kind) {
    case Kind::ChoosingOwner:
      return texts.translate(kChoosingOwnerStep);
    case Kind::HandOver:
      return platform::format(texts.translate(kHandOverStep),
                              texts.translate(nameOf(step.component)), step.appPath);
    case Kind::SharedLeftovers:
      return texts.translate(kSharedLeftoversStep);
    case Kind::PersonCleanUp:
      return platform::format(texts.translate(kPersonCleanUpStep), step.index, step.count,
                              step.user);
    case Kind::SelfRemoval:
      return texts.translate(kSelfRemovalStep);
  }
  // Reached only by a kind outside the cases above; the empty text then clears the step label.
  return {};
}

}  // namespace

void HelperProgress::helperNotificationCallback(const platform::Notification& notification) {
  if (notification.name == cleaner::kDoneNotification) {
    gDidGetDoneNotificationFromHelper = true;
    page_.setProgressBar(kFullBar);
    return;
  }
  if (notification.name == cleaner::kStepNotification) {
    const auto step =
        notification.userInfo ? cleaner::RunStepFrom(*notification.userInfo) : std::nullopt;
    // A step that cannot be read leaves the label as it was.
    if (step) page_.setStepLabel(textOf(*step, texts_));
    return;
  }
  if (notification.name != cleaner::kProgressNotification) return;
  // The first notification tells that copy 1 has begun, so nothing is finished and the bar stays
  // put. With 4 copies each later one adds 100 / 4 = 25, so the third, with two copies behind it,
  // sets 50. The total is a double, which keeps the fraction when the division is not even.
  if (notificationCount_ == 0) {
    notificationCount_ = 1;
  } else {
    progLevel_ += kFullBar / totalAppCount_;
    page_.setProgressBar(progLevel_);
    ++notificationCount_;
  }
  page_.setProcessingLabel(platform::format(texts_.translate(kProcessingLine), notificationCount_,
                                            static_cast<long long>(totalAppCount_)));
  // Stays empty without userInfo, without the key or when the value is no string. The removing
  // line is set all the same, so that it does not go on naming the copy before.
  std::optional<std::string> appPath;
  if (notification.userInfo) {
    const auto found = notification.userInfo->find(std::string(cleaner::kAppPathKey));
    if (found != notification.userInfo->end() && found->second.asString())
      appPath = *found->second.asString();
  }
  page_.setRemovingLabel(platform::format(texts_.translate(kRemovingLine), appPath));
}

// Writes the total for both numbers and a full bar instead of the counts gathered so far: if only
// 2 of 3 notifications came, the page still ends at 3 of 3.
void HelperProgress::showProcessed() {
  const auto total = static_cast<long long>(totalAppCount_);
  page_.setProcessingLabel(platform::format(texts_.translate(kProcessedLine), total, total));
  page_.setRemovingLabel(texts_.translate(kDoneLine));
  page_.setProgressBar(kFullBar);
  page_.setStepLabel("");
}

bool HelperSender::accepts(const platform::NotificationSender& sender) {
  // Until a root process has posted, other users' posts are refused without being remembered. If
  // process 812 then posts as root, it is kept for the life of this object: process 900 is refused
  // even as root, and 812 passes later as the console user.
  if (!helper_) {
    if (sender.userId != 0) return false;
    helper_ = sender.processId;
  }
  // The process id alone could be a later process's, once the helper ended.
  return sender.processId == *helper_ && isRootOrAtTheConsole(sender.userId);
}

bool HelperSender::isRootOrAtTheConsole(std::uint32_t userId) const {
  if (userId == 0) return true;
  // The console user is looked up anew for each such post, since another person may have come to
  // the console meanwhile. No session or no console user means no.
  const auto session = services_.dynamicStore.openSession(kConsoleSessionName);
  const auto consoleUser = session ? session->copyConsoleUser() : std::nullopt;
  return consoleUser && consoleUser->uid == userId;
}

platform::Result<std::unique_ptr<HelperNotifications>> HelperNotifications::observe(
    const platform::Services& services, Handler handler) {
  // On the heap before the filter is made, because the filter keeps the address of sender_, which
  // stays valid when the pointer is returned. observer_ is declared after sender_, so it is
  // destroyed first and its filter never outlives what it points to.
  std::unique_ptr<HelperNotifications> observed(new HelperNotifications(services));
  QUIL_ASSIGN_OR_RETURN(observer, services.notifications.makeObserver(services.runLoop));
  // Before a byte of them is read: anybody can post, and a flood of posts
  // must cost neither a line each nor time the waits need.
  observer->acceptOnlyFrom([sender = &observed->sender_](const platform::NotificationSender& from) {
    return sender->accepts(from);
  });
  // One handler gets all six names, so it has to tell them apart by the notification's name.
  for (std::string_view name :
       {cleaner::kDoneNotification, cleaner::kProgressNotification, cleaner::kStepNotification,
        cleaner::kJournalResultNotification, cleaner::kJournalRunNotification,
        cleaner::kJournalLeftNotification})
    observer->observe(std::string(name), std::nullopt, handler);
  observed->observer_ = std::move(observer);
  return observed;
}

HelperNotifications::~HelperNotifications() {
  // The count must be read here, in the destructor's body, while observer_ still exists.
  if (const std::uint64_t dropped = observer_->droppedCount(); dropped > 0) {
    systemLog_.writeFormat("Ignored %@ notifications from processes other than the helper",
                           static_cast<long long>(dropped));
  }
}
