// The privileged helper's service: takes one request in its first three
// seconds, removes the copies it names, reports progress, writes the shared
// log and removes its own installation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner-helper/remover/CopyTrust.h"
#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/remover/StayingCopies.h"
#include "cleaner-helper/remover/TFRemoverTool.h"
#include "cleaner-helper/remover/TrustedFiles.h"
#include "cleaner-helper/service/RunStepAnnouncer.h"
#include "cleaner-helper/service/SharedLog.h"
#include "platform/code_signing.h"
#include "platform/message_port.h"
#include "platform/plist.h"
#include "platform/services.h"
#include "protocol/CleanerRequest.h"

struct SharedComponentsSettlement;

inline constexpr double kRequestWindowSeconds = 3.0;

class PrsCleanerHelper {
 public:
  // Only a sender whose code satisfies one of `authorizedClients`, run by
  // root or the console user, whose memory its user's other processes
  // cannot write and that proves the helper's right (cleaner::kRemoveRight)
  // with an authorization granted to it, is served; the first such request
  // in the window, never a later one.
  PrsCleanerHelper(const platform::Services& services,
                   std::vector<platform::CodeRequirement> authorizedClients);
  PrsCleanerHelper(const PrsCleanerHelper&) = delete;
  PrsCleanerHelper& operator=(const PrsCleanerHelper&) = delete;
  ~PrsCleanerHelper();

  // The whole service; returns once the done notification is posted.
  void run();

  void writeLog(std::string_view message);
  void waitTillTimeout(double seconds);
  // The first field of "CFBundleVersion", or -1 for fewer than three fields.
  int getBundleMajorVersion(const std::string& appPath) const;
  void deleteAtPath(const std::string& path);
  void removePrivilegedHelperFromLaunchd();
  // Continues as the console user for good; without one, stays root.
  void dropRootPrivileges();

  void removeQuillarApp(const std::string& appPath);
  void removePerusaApp(const std::string& appPath);

  // A served request is these two steps: the copies it names, one after the
  // other, then the end of the run (ServedRunEnd.cpp), which hands the
  // shared components to the copy that stays, clears the leftovers, gives
  // the log away and drops root's rights.
  // `tool` is who sent it, whose seal the bundle it names must carry.
  void removeRequestedCopies(const cleaner::CleanerRequest& request,
                             const platform::CodeIdentity& tool);
  void finishServedRun();

  // --- What a viewer removal is made of (PerusaRemoval.cpp)

  // "/" for the start-up volume, else "/Volumes/<name>" of `path`.
  std::string obtainVolume(const std::string& path) const;
  // Forgets the receipts on the start-up volume that match `pattern`.
  void forgetPkgId(const std::string& pattern);
  // Every entry of the file list; "<TrackName>" becomes `track` ("11.0" for
  // "11"). Without a track the entries that need one are skipped.
  void listToDelete(const std::string& listPath, const std::optional<std::string>& track);
  // Deletes the key named `track` from the preference file, as its owner.
  void deleteApplicationPreferencesHiveFromPlist(const std::string& plistPath,
                                                 const std::string& track);

  const std::string& cleanerAppPath() const { return cleanerAppPath_; }

 private:
  void receiveMessage(std::int32_t messageId, const std::optional<std::string>& data,
                      const platform::MessageSender& sender);
  bool isAuthorizedSender(const platform::MessageSender& sender) const;
  // Why a sender's request is not taken, as the end of a log line; none
  // when it is.
  std::optional<std::string> reasonToRefuse(const platform::MessageSender& sender) const;
  bool isAuthorizedUser(std::uint32_t userId) const;
  void openRequestPort();
  static bool isSendersBundle(std::string_view cleanerPath, const platform::MessageSender& sender);
  // The paths of a list that the helper takes; the others are logged.
  std::vector<std::string> takenCopies(const std::vector<std::string>& appPaths,
                                       std::string_view bundleIdentifier);

  // --- What root trusts of the copies (PrsCleanerHelperTrust.cpp)

  // Judges the copies and the hand-over's sources from now on, and reads
  // them as judged.
  void trustCopies();
  // Why the requested copy of `bundleIdentifier` is not trusted beyond its
  // bundle; none when it is, or when nothing is there any more.
  std::optional<std::string> distrustOf(const std::string& appPath,
                                        std::string_view bundleIdentifier);
  void removeOnlyTheBundle(const std::string& appPath, const std::string& distrust);
  // Why the helper removes the editor copy itself instead of running the
  // copy's own remover tool; none when it runs the tool.
  std::optional<std::string> reasonNotToRunTheRemoverToolOf(const std::string& appPath);
  // The track of the copy as its removal would take it.
  std::optional<std::string> trackOfCopy(const std::string& appPath,
                                         std::string_view bundleIdentifier);
  // Where copies are read: as judged, once the run trusts copies.
  platform::FileSystem& copyFiles() const {
    return trustedFiles_ ? static_cast<platform::FileSystem&>(*trustedFiles_) : services_.files;
  }
  void sweepUninstallLogsIntoSharedLog();
  // Whether the run's time for removals is up, which is logged for
  // `appPath`, the copy that then is not removed.
  bool runIsOver(const std::string& appPath);
  // The cleaner bundle's seal, when `tool` signed it; else none, logged.
  std::optional<platform::BundleSeal> sealOfCleanerBundle(const platform::CodeIdentity& tool);
  platform::FileSystem& cleanerFiles() {
    return cleanerFiles_ ? static_cast<platform::FileSystem&>(*cleanerFiles_) : services_.files;
  }
  // One entry, the message as it is.
  void writeLogEntry(std::string_view message);
  // The users' items (`left`) stay when their folders cannot be listed.
  void logUnlistedUsers(const platform::Error& error, std::string_view left);
  void deleteLeftovers(const SharedComponentsSettlement& settlement);
  // The maker's folder and its children that hold nothing, each logged.
  void removeEmptyFolders(const std::string& folder, bool withEmptyChildren);
  void handSharedLogToConsoleUser();
  void dropToConsoleUser();
  // The viewer copy's track, none when it has no plain one (PerusaRemoval.cpp).
  std::optional<std::string> perusaTrackOf(const std::string& appPath);
  // Runs the updater's uninstaller, which must be the maker's.
  void runUpdaterUninstaller(const std::string& path);
  // Waits for the command; its exit status is not looked at.
  void runToEnd(std::string_view executable, const std::vector<std::string>& arguments);
  void post(std::string_view name, const std::optional<platform::plist::Dictionary>& userInfo);

  const platform::Services& services_;
  std::vector<platform::CodeRequirement> authorizedClients_;
  SharedLog sharedLog_;
  std::unique_ptr<platform::LocalMessagePort> requestPort_;
  bool acceptingRequests_ = false;
  std::optional<std::string> pendingRequest_;
  std::optional<platform::CodeIdentity> pendingSender_;
  platform::ProcessId pendingSenderProcess_ = 0;
  std::string processIdText_;
  platform::plist::Dictionary userInfo_;
  RunStepAnnouncer runSteps_;

  std::string cleanerAppPath_;
  // kServedRunTimeLimit after the request window: the removals end by then.
  // None for a plan, which runs no window.
  RunDeadline runDeadline_;
  std::unique_ptr<SealedBundleFiles> cleanerFiles_;
  std::unique_ptr<CopyTrust> trust_;
  std::unique_ptr<TrustedFiles> trustedFiles_;
  std::unique_ptr<StayingCopies> staying_;
  std::unique_ptr<TFRemoverTool> rTool;
};
