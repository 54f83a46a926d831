// Which copies of a product run, and which of the maker's programs that
// belong with them: asked of the running applications (macOS 10.9 on), or
// heard from the heartbeat that a host of a product broadcasts (before).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notifications.h"
#include "platform/plist.h"
#include "platform/services.h"

class UPDBroadcast;

inline constexpr std::string_view kREFINEX_BUNDLEID = "com.korvath.refinex";
inline constexpr std::string_view kKAM_BUNDLEID = "com.korvath.MgrApp";
// The empty host slot of a running-applications answer.
inline constexpr std::string_view kINVALIDAPPNAME = "__--__INVALID__--__";
// The name the application manager goes by when only its library knows it
// runs.
inline constexpr std::string_view kKAMDisplayName = "Korvath Application Manager";

inline constexpr std::string_view kUPDHeartbeat = "com.korvath.UPD.Heartbeat";
inline constexpr std::string_view kUserInfoHostAppPath = "kUserInfoHostAppPath";
inline constexpr std::string_view kUserInfoHostDisplayName = "kUserInfoHostDisplayName";
inline constexpr std::string_view kUserInfoPerusaAppPath = "kUserInfoPerusaAppPath";

// A sender counts while its last beat is younger than this.
inline constexpr std::chrono::duration<double> kHeartbeatMaximumAge{1.0};

class UPDHeartbeat {
 public:
  explicit UPDHeartbeat(const platform::Services& services);
  // Stops every broadcast first.
  ~UPDHeartbeat();
  UPDHeartbeat(const UPDHeartbeat&) = delete;
  UPDHeartbeat& operator=(const UPDHeartbeat&) = delete;

  // The process's one instance, made on first use on these services and
  // kept until the process ends; the first call is expected on the main
  // thread.
  static UPDHeartbeat& sharedHeartbeat(const platform::Services& services);

  // The running-applications answer: element 0 is the host slot (the name
  // of the running copy at `appPath`, else kINVALIDAPPNAME), the names of
  // the related running programs follow in no defined order. Keeps no state.
  static std::vector<std::string> getBeatingProcesses_Mavericks(
      const platform::Services& services, const std::optional<std::string>& appPath,
      std::string_view identifier, const std::optional<std::string>& track);

  void startBroadcasting(std::string appPath);
  // Every broadcast ends within one beat.
  void stopBroadcasting();

  // Records a heartbeat; anything else is ignored. Any thread.
  void observe(const platform::Notification& notification);
  // The information of every sender heard within the age limit whose
  // product path is `appPath` (any, without one), by sender. Any thread.
  std::vector<platform::plist::Dictionary> getBeatingProcesses(
      const std::optional<std::string>& appPath);

  // Heartbeats reach observe() through the run loop while this lasts.
  void startObserving();
  void stopObserving();

 private:
  const platform::Services& services_;
  std::recursive_mutex lock_;  // guards the two maps
  std::map<std::string, std::chrono::system_clock::time_point> lastHeartBeatDates_;
  std::map<std::string, platform::plist::Dictionary> lastHeartBeatUserInfos_;
  std::vector<std::unique_ptr<UPDBroadcast>> queue_;
  std::unique_ptr<platform::NotificationObserver> observer_;
};

// The bundle's major version: the leading digits of the first field of
// "CFBundleVersion"; -1 for a version of fewer than three fields or none.
int GetBundleMajorVersion(const platform::Services& services, std::string_view bundlePath);
// Whether the maker's deployment library, in the application manager's
// folder and signed by the maker, says the application manager runs.
bool IsKorvathApplicationManagerRunning(const platform::Services& services);
// "." and empty components dropped and ".." taken back, as a path is
// standardized before two are compared.
std::string StandardizedPath(std::string_view path);

std::vector<std::string> GetRunningProcessesWithBundleIdentifier(const platform::Services& services,
                                                                 std::string_view identifier);
std::vector<std::string> GetRunningProcessesWithBundleIdentifierForTrack(
    const platform::Services& services, std::string_view identifier, std::string_view track);
std::vector<std::string> GetBeatingProcessesForAppWithTrack(const platform::Services& services,
                                                            std::string_view appPath,
                                                            std::string_view track);

void StartUPDHeartbeatBroadcaster(const platform::Services& services, std::string appPath);
void StopUPDHeartbeatBroadcaster(const platform::Services& services);
// Only where the heartbeat is the mechanism (before 10.9).
void StartUPDHeartbeatObserver(const platform::Services& services);
void StopUPDHeartbeatObserver(const platform::Services& services);
// Before 10.9 the heartbeat's information dictionaries, from 10.9 on the
// running-applications names for the product at `appPath`.
platform::plist::Array GetBeatingProcesses(const platform::Services& services,
                                           std::string_view appPath);
