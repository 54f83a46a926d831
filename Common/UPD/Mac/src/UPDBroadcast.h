// The heartbeat's broadcasting side, and the switch between the two ways of
// learning which copies of a product run: the heartbeat before macOS 10.9,
// the running applications from 10.9 on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/plist.h"
#include "platform/services.h"

// The bundle identifier of the browser's plug-in host process.
inline constexpr std::string_view kWEBKIT_BUNDLEID = "com.apple.WebKit.PluginProcess";

// Between two beats of a broadcast.
inline constexpr std::chrono::milliseconds kHeartbeatInterval{250};

// One broadcast: until it is cancelled, a heartbeat naming this process's
// application (or, in the browser's plug-in host, the browser) as the host
// of the product at `appPath`, every beat interval. It runs on a thread of its own and leaves each beat to the run
// loop's thread, which posts it.
class UPDBroadcast {
 public:
  UPDBroadcast(const platform::Services& services, std::string appPath);
  // Cancels the broadcast and waits for its thread.
  ~UPDBroadcast();
  UPDBroadcast(const UPDBroadcast&) = delete;
  UPDBroadcast& operator=(const UPDBroadcast&) = delete;

  void start();
  // Takes effect within one beat interval.
  void cancel();

  // "ProductVersion" of the system, split at "."; the first answer that
  // could be read is kept for the life of the process.
  static std::optional<std::vector<std::string>> OSVersionArray(platform::FileSystem& files);
  static bool isMavericksOrHigher(const std::optional<std::vector<std::string>>& fields);
  // Whether the heartbeat is the mechanism: decided on the first call and
  // kept; an unreadable version chooses it.
  static bool useHeartBeat(platform::FileSystem& files);

 private:
  void main();
  std::optional<platform::plist::Dictionary> hostInformation() const;
  std::optional<platform::plist::Dictionary> informationNaming(const std::string& host) const;
  bool isCancelled();
  // True when cancelled before `interval` is up.
  bool waitUntilCancelled(std::chrono::milliseconds interval);

  const platform::Services& services_;
  const std::string appPath_;
  std::mutex mutex_;
  std::condition_variable cancelledChanged_;
  bool cancelled_ = false;
  std::thread thread_;
};

// OSVersionArray without its memory.
std::optional<std::vector<std::string>> ReadOSVersionFields(platform::FileSystem& files);
