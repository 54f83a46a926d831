// The heartbeat registry: the broadcasts this process runs and the last
// beat heard from every sender.
#include "Common/UPD/Mac/src/UPDHeartbeat.h"

#include "Common/UPD/Mac/src/UPDBroadcast.h"
#include "platform/bundle.h"

UPDHeartbeat::UPDHeartbeat(const platform::Services& services) : services_(services) {}

UPDHeartbeat::~UPDHeartbeat() { stopBroadcasting(); }

UPDHeartbeat& UPDHeartbeat::sharedHeartbeat(const platform::Services& services) {
  // Only the first call's services are used; later calls get the same instance whatever they pass.
  static UPDHeartbeat sUPDHeartbeat(services);
  return sUPDHeartbeat;
}

void UPDHeartbeat::startBroadcasting(std::string appPath) {
  // The thread keeps a pointer to its broadcast, so the queue holds owning pointers: when the
  // vector grows, the broadcasts themselves stay where they are.
  queue_.push_back(std::make_unique<UPDBroadcast>(services_, std::move(appPath)));
  queue_.back()->start();
}

void UPDHeartbeat::stopBroadcasting() {
  // All are cancelled before any is destroyed, because each destructor joins its thread. Their
  // waits then overlap instead of adding up one broadcast after another.
  for (const auto& broadcast : queue_) broadcast->cancel();
  queue_.clear();
}

void UPDHeartbeat::observe(const platform::Notification& notification) {
  if (notification.name != kUPDHeartbeat || !notification.object || !notification.userInfo) return;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // Both maps are written under one lock with the sender as key, so a sender with a date also has
  // its information. A newer beat replaces the older one.
  lastHeartBeatDates_[*notification.object] = services_.clock.now();
  lastHeartBeatUserInfos_[*notification.object] = *notification.userInfo;
}

std::vector<platform::plist::Dictionary> UPDHeartbeat::getBeatingProcesses(
    const std::optional<std::string>& appPath) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  const auto now = services_.clock.now();
  std::vector<platform::plist::Dictionary> beating;
  for (const auto& [sender, date] : lastHeartBeatDates_) {
    // With a beat every 250 ms and a limit of one second, a sender may miss a couple of beats and
    // still count. At exactly one second it no longer does. Silent senders are skipped here, not
    // erased.
    if (now - date >= kHeartbeatMaximumAge) continue;
    const platform::plist::Dictionary& info = lastHeartBeatUserInfos_[sender];
    const auto product = info.find(std::string(kUserInfoPerusaAppPath));
    if (product == info.end()) continue;
    const std::string* productPath = product->second.asString();
    // Without a path to match, having the product key is enough, even if its value is not text.
    if (appPath && (!productPath || *productPath != *appPath)) continue;
    beating.push_back(info);
  }
  return beating;
}

void UPDHeartbeat::startObserving() {
  if (observer_) return;
  auto observer = services_.notifications.makeObserver(services_.runLoop);
  // On failure no observer is kept, so a later startObserving() tries again.
  if (!observer) return;
  (*observer)->observe(
      std::string(kUPDHeartbeat), std::nullopt,
      [this](const platform::Notification& notification) { observe(notification); });
  observer_ = std::move(observer).value();
}

// Beats already recorded stay in the maps and drop out of answers by age.
void UPDHeartbeat::stopObserving() { observer_.reset(); }

void StartUPDHeartbeatBroadcaster(const platform::Services& services, std::string appPath) {
  UPDHeartbeat::sharedHeartbeat(services).startBroadcasting(std::move(appPath));
}

void StopUPDHeartbeatBroadcaster(const platform::Services& services) {
  UPDHeartbeat::sharedHeartbeat(services).stopBroadcasting();
}

void StartUPDHeartbeatObserver(const platform::Services& services) {
  if (UPDBroadcast::useHeartBeat(services.files))
    UPDHeartbeat::sharedHeartbeat(services).startObserving();
}

void StopUPDHeartbeatObserver(const platform::Services& services) {
  if (UPDBroadcast::useHeartBeat(services.files))
    UPDHeartbeat::sharedHeartbeat(services).stopObserving();
}

platform::plist::Array GetBeatingProcesses(const platform::Services& services,
                                           std::string_view appPath) {
  platform::plist::Array beating;
  if (UPDBroadcast::useHeartBeat(services.files)) {
    for (auto& info :
         UPDHeartbeat::sharedHeartbeat(services).getBeatingProcesses(std::string(appPath)))
      beating.emplace_back(std::move(info));
    return beating;
  }
  const auto bundle = platform::Bundle::open(services.files, StandardizedPath(appPath));
  const auto identifier = bundle ? bundle->bundleIdentifier() : std::nullopt;
  // If the bundle cannot be opened the identifier is empty, yet the question is still asked, so
  // the answer keeps its host slot and can still name the manager and Refinex.
  for (auto& name : UPDHeartbeat::getBeatingProcesses_Mavericks(
           services, std::string(appPath), identifier.value_or(""), std::nullopt))
    beating.emplace_back(std::move(name));
  return beating;
}
