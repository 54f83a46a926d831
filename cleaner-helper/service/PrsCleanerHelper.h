// The privileged helper's service: takes one request in its first three
// seconds, removes the copies it names, reports progress, writes the shared
// log and removes its own installation. It drives the parts that do so: the
// request gate, the served run with its copy-removal loop, and the end of
// the run.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner-helper/remover/BoundedChildren.h"
#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/service/HelperActions.h"
#include "cleaner-helper/service/HelperLog.h"
#include "cleaner-helper/service/HelperNotifications.h"
#include "cleaner-helper/service/RequestGate.h"
#include "cleaner-helper/service/RunStepAnnouncer.h"
#include "cleaner-helper/service/ServedRun.h"
#include "platform/code_signing.h"
#include "platform/services.h"
#include "protocol/CleanerRequest.h"

inline constexpr double kRequestWindowSeconds = 3.0;

class PrsCleanerHelper {
 public:
  // A kind of request served beside the removal, by what the helper's
  // program wires in (a journaled removal, a request on the runs kept).
  struct OtherKind {
    RequestGate::Kind kind;
    std::function<void(const RequestGate::Request& admitted, PrsCleanerHelper& helper)> serve;
  };

  // Requests are admitted as RequestGate.h says, from `authorizedClients`.
  PrsCleanerHelper(const platform::Services& services,
                   std::vector<platform::CodeRequirement> authorizedClients,
                   std::size_t preferenceEditsAtOnce = cleaner::kChildrenAtOnce,
                   std::vector<OtherKind> otherKinds = {});
  PrsCleanerHelper(const PrsCleanerHelper&) = delete;
  PrsCleanerHelper& operator=(const PrsCleanerHelper&) = delete;
  ~PrsCleanerHelper();

  // The whole service; returns once the done notification is posted.
  void run();

  void writeLog(std::string_view message) { log_.writeLog(message); }
  void waitTillTimeout(double seconds);
  // The first field of "CFBundleVersion", or -1 for fewer than three fields.
  int getBundleMajorVersion(const std::string& appPath) const {
    return GetBundleMajorVersion(services_.files, appPath);
  }
  void deleteAtPath(const std::string& path) { actions_.deleteAtPath(path); }
  void removePrivilegedHelperFromLaunchd() { actions_.removePrivilegedHelperFromLaunchd(); }
  // Continues as the console user for good; without one, stays root.
  void dropRootPrivileges();

  // A served request is these two steps: the copies it names, one after the
  // other, then the end of the run (ServedRunEnd.h). `tool` is who sent it,
  // whose seal the bundle it names must carry.
  void removeRequestedCopies(const cleaner::CleanerRequest& request,
                             const platform::CodeIdentity& tool);
  void finishServedRun();

  // The bundle a removal's text names as the tool's own.
  static std::optional<std::string> cleanerBundleOf(std::string_view removalText);

  const platform::Services& services() const { return services_; }
  std::size_t preferenceEditsAtOnce() const { return preferenceEditsAtOnce_; }
  HelperNotifications& notifications() { return notifications_; }
  RunDeadline runDeadline() const { return runDeadline_; }
  // For a run served on other services within this helper's time.
  void setRunDeadline(RunDeadline deadline) { runDeadline_ = deadline; }

 private:
  static std::vector<RequestGate::Kind> kindsServed(const std::vector<OtherKind>& otherKinds);

  const platform::Services& services_;
  const std::size_t preferenceEditsAtOnce_;
  HelperLog log_;
  HelperActions actions_;
  HelperNotifications notifications_;
  RunStepAnnouncer runSteps_;
  const std::vector<OtherKind> otherKinds_;
  RequestGate gate_;
  // kServedRunTimeLimit after the request window. None for a plan, which
  // runs no window.
  RunDeadline runDeadline_;
  std::unique_ptr<ServedRun> served_;
};
