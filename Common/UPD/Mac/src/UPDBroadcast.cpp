/*
 * Runs a broadcast on a worker thread that works out once who hosts the product, then hands the
 * same notification to the run loop at each interval until it is cancelled. The owner and the
 * worker share the cancelled flag, guarded by a mutex and signalled through a condition variable;
 * nothing clears the flag, so a cancelled broadcast cannot be started afresh. Separately, the
 * static methods decide from the system's version fields whether the heartbeat is used at all.
 */
#include "Common/UPD/Mac/src/UPDBroadcast.h"

#include "Common/UPD/Mac/src/MainBundle.h"
#include "Common/UPD/Mac/src/UPDHeartbeat.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "platform/system_version.h"

namespace {

// NSString's intValue: optional blanks and sign, then the leading digits.
long long intValueOf(std::string_view text) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string_view::npos) return 0;
  const bool negative = text[at] == '-';
  if (text[at] == '-' || text[at] == '+') ++at;
  long long value = 0;
  // The cap is tested before each digit is added, so the value has at most ten digits and cannot
  // overflow; "10b2" gives 10.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 1'000'000'000; ++at)
    value = value * 10 + (text[at] - '0');
  return negative ? -value : value;
}

std::vector<std::string> splitAtDots(std::string_view text) {
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    // For the last field `dot` is npos, and substr cuts the oversized count to the rest of the
    // text: "10.8.5" gives three fields, an empty text one empty field.
    fields.emplace_back(text.substr(start, dot - start));
    if (dot == std::string_view::npos) return fields;
    start = dot + 1;
  }
}

}  // namespace

std::optional<std::vector<std::string>> ReadOSVersionFields(platform::FileSystem& files) {
  const auto parsed = platform::plist::readFile(files, platform::kSystemVersionPlistPath);
  const auto version = parsed ? parsed->value.stringForKey("ProductVersion") : std::nullopt;
  if (!version) return std::nullopt;
  return splitAtDots(*version);
}

std::optional<std::vector<std::string>> UPDBroadcast::OSVersionArray(platform::FileSystem& files) {
  static std::optional<std::vector<std::string>> sVersion;
  // A failed read is not kept; the next call tries the file again.
  if (!sVersion) sVersion = ReadOSVersionFields(files);
  return sVersion;
}

// "10.8.5" fails because 8 is not above 8, "10.9" passes, and "11" passes on its major number
// alone; a bare "10" counts as lower.
bool UPDBroadcast::isMavericksOrHigher(const std::optional<std::vector<std::string>>& fields) {
  if (!fields || fields->empty()) return false;
  const long long major = intValueOf((*fields)[0]);
  if (major > 10) return true;
  return fields->size() >= 2 && major == 10 && intValueOf((*fields)[1]) > 8;
}

bool UPDBroadcast::useHeartBeat(platform::FileSystem& files) {
  static const bool remembered = !isMavericksOrHigher(OSVersionArray(files));
  return remembered;
}

UPDBroadcast::UPDBroadcast(const platform::Services& services, std::string appPath)
    : services_(services), appPath_(std::move(appPath)) {}

UPDBroadcast::~UPDBroadcast() {
  // Cancelling must come before the join, or the join would wait on a loop that nothing ends. The
  // thread uses this object's members, so it has to finish before they are destroyed.
  cancel();
  if (thread_.joinable()) thread_.join();
}

void UPDBroadcast::start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { main(); });
}

void UPDBroadcast::cancel() {
  {
    // Setting the flag under the mutex keeps the change from falling between a waiter's check and
    // its sleep, where the notification would be lost.
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  cancelledChanged_.notify_all();
}

bool UPDBroadcast::isCancelled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

bool UPDBroadcast::waitUntilCancelled(std::chrono::milliseconds interval) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cancelledChanged_.wait_for(lock, interval, [this] { return cancelled_; });
}

// Names `host` as the application that hosts the product; none when the
// bundle has no display name.
std::optional<platform::plist::Dictionary> UPDBroadcast::informationNaming(
    const std::string& host) const {
  const std::string displayName =
      platform::path::deletingExtension(platform::path::lastComponent(host));
  if (displayName.empty()) return std::nullopt;
  return platform::plist::Dictionary{{std::string(kUserInfoHostAppPath), host},
                                     {std::string(kUserInfoHostDisplayName), displayName},
                                     {std::string(kUserInfoPerusaAppPath), appPath_}};
}

// The browser's plug-in host names the application that launched it, for
// which its parent process stands in; when that is no application with a
// display name, it names itself like any other host.
std::optional<platform::plist::Dictionary> UPDBroadcast::hostInformation() const {
  const auto self =
      RunningApplicationWithProcessId(services_, services_.processes.currentProcessId());
  if (!self) return std::nullopt;
  if (self->bundleIdentifier == kWEBKIT_BUNDLEID) {
    const auto launcher =
        RunningApplicationWithProcessId(services_, services_.processes.parentProcessId());
    if (launcher)
      if (auto information = informationNaming(launcher->bundlePath)) return information;
  }
  return informationNaming(self->bundlePath);
}

void UPDBroadcast::main() {
  if (appPath_.empty()) return;
  std::optional<platform::plist::Dictionary> information = hostInformation();
  if (!information) return;
  const platform::Notification beat{std::string(kUPDHeartbeat),
                                    std::to_string(services_.processes.currentProcessId()),
                                    std::move(*information)};
  // Catches a cancel made during the host lookup, since the loop below beats once before it first
  // waits.
  if (isCancelled()) return;
  platform::NotificationCenter& center = services_.notifications;
  do {
    // The closure owns a copy of the beat and refers to the notification center, not to this
    // object, so a queued beat may run after the broadcast is gone; the center must outlive it.
    services_.runLoop.post([&center, beat] { (void)center.post(beat); });
  } while (!waitUntilCancelled(kHeartbeatInterval));
}
