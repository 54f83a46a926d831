// The progress of a removal as the helper reports it with its notifications:
// what the wizard's progress page shows, and the command line prints.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolText.h"
#include "platform/notifications.h"
#include "platform/result.h"
#include "platform/services.h"

// The progress page's two status lines, its bar (0 to 100) and the line
// under them that names the step of the run's end under way (empty: none).
class ProgressPage {
 public:
  virtual ~ProgressPage() = default;
  virtual void setProcessingLabel(const std::string& text) = 0;
  virtual void setRemovingLabel(const std::string& text) = 0;
  virtual void setProgressBar(double level) = 0;
  virtual void setStepLabel(const std::string& text) = 0;
};

class HelperProgress {
 public:
  // `totalAppCount` is the number of confirmed copies; the lines come from
  // `texts`. Both must outlive this.
  HelperProgress(int totalAppCount, ProgressPage& page, const Translator& texts)
      : totalAppCount_(totalAppCount), page_(page), texts_(texts) {}

  // The k-th progress notification reads "Processing (k/N)..." and names
  // its copy, and from the second on puts the bar at (k - 1) * 100 / N: the
  // bar counts the copies finished. A step notification names the step of
  // the run's end under way, and leaves the rest as it is. Done sets the
  // flag that ends the launcher's wait.
  void helperNotificationCallback(const platform::Notification& notification);
  // After the launcher has returned, whatever it returned.
  void showProcessed();

 private:
  const double totalAppCount_;
  ProgressPage& page_;
  const Translator& texts_;
  int notificationCount_ = 0;
  double progLevel_ = 0;
};

// Who may be the helper. Only root can start it, and it posts as root until
// it drops its rights, for good, to the user at the console; so the first
// process that posts as root is taken for the helper, and from then on only
// that process, as root or as the user at the console. The console user's
// other processes never are: they could otherwise end the wait with a done
// of their own while the helper still works.
class HelperSender {
 public:
  explicit HelperSender(const platform::Services& services) : services_(services) {}
  bool accepts(const platform::NotificationSender& sender);

 private:
  bool isRootOrAtTheConsole(std::uint32_t userId) const;

  const platform::Services& services_;
  std::optional<platform::ProcessId> helper_;
};

// The helper's progress, step and done notifications handed to `handler`
// on the run loop while this lasts, from the sender HelperSender takes for
// the helper. What others post is dropped unread, and counted in one line
// of the system log at the end.
class HelperNotifications {
 public:
  using Handler = std::function<void(const platform::Notification&)>;
  static platform::Result<std::unique_ptr<HelperNotifications>> observe(
      const platform::Services& services, Handler handler);
  ~HelperNotifications();

 private:
  explicit HelperNotifications(const platform::Services& services)
      : systemLog_(services.systemLog), sender_(services) {}
  platform::SystemLog& systemLog_;
  HelperSender sender_;
  std::unique_ptr<platform::NotificationObserver> observer_;
};
