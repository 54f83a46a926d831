// System-wide distributed notifications (NSDistributedNotificationCenter).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/plist.h"
#include "platform/process.h"
#include "platform/result.h"
#include "platform/run_loop.h"

namespace platform {

// The process that posted a notification, as the system reported it to the
// observer, never from anything in the notification. A process may pass
// for another only with root's rights; without them it is seen with its
// own process id (or that of another of its processes, in a process
// namespace it made) and with its real user id (or, when it names one, its
// effective or saved one).
struct NotificationSender {
  ProcessId processId;
  std::uint32_t userId;
};

struct Notification {
  std::string name;
  std::optional<std::string> object;
  std::optional<plist::Dictionary> userInfo;
  // Set for the observer's handlers; post() ignores it.
  std::optional<NotificationSender> sender;
};

// Each turn of its run loop an observer takes a bounded number of
// notifications, so that a flood of them neither holds the loop nor
// stretches a wait on it.
class NotificationObserver {
 public:
  virtual ~NotificationObserver() = default;
  // Each notification named `name` (and, when given, with that object) is
  // delivered on `loop`, in the order posted by any one sender.
  virtual void observe(std::string name, std::optional<std::string> object,
                       std::function<void(const Notification&)> handler) = 0;
  // From now on, what a sender that `accepts` refuses (or whose sender the
  // system cannot tell) posts is dropped before anything in it is read, and
  // only counted.
  virtual void acceptOnlyFrom(std::function<bool(const NotificationSender&)> accepts) = 0;
  virtual std::uint64_t droppedCount() const = 0;
};

class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  // Delivers to every observer on the machine. Options of the macOS call
  // (post to all sessions, deliver immediately) have no effect here.
  //
  // Never waits long for an observer that does not read: one whose queue
  // is full gets a few tens of milliseconds, shared with every other full
  // one, to make room, and otherwise loses this notification. An observer
  // whose run loop keeps up does not lose any.
  virtual Status post(const Notification& notification) = 0;
  virtual Result<std::unique_ptr<NotificationObserver>> makeObserver(RunLoop& loop) = 0;
};

}  // namespace platform
