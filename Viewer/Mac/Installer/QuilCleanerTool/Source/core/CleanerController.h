// The tool's worker: finds the installed copies of a product, and removes the
// confirmed ones by installing and starting the privileged helper, sending it
// the request and waiting for its done notification. The window and the
// command line drive the same one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Installers/Common/src/ProductDiscovery.h"
#include "platform/plist.h"
#include "platform/run_loop.h"
#include "platform/services.h"
#include "protocol/CleanerRequest.h"

// Set by the handler of the helper's done notification (HelperProgress) and
// cleared by the removal session just before the helper starts; the
// launcher's waits end once it is set.
extern bool gDidGetDoneNotificationFromHelper;

// A row of a confirmation table: {"appPath": the bundle path of a copy}.
using ConfirmationRow = platform::plist::Dictionary;
inline constexpr std::string_view kConfirmationRowPathKey = "appPath";
ConfirmationRow MakeConfirmationRow(std::string appPath);
// The rows' "appPath" values, in their order; empty for a row without one.
std::vector<std::string> PathsOf(const std::vector<ConfirmationRow>& rows);

// Statuses of removeApps() and launchTool(), beside 0 and the authorization's.
inline constexpr int kHelperLaunchFailed = -1;
inline constexpr int kHelperDidNotFinish = -60031;

// The right to install a privileged helper.
inline constexpr std::string_view kBlessHelperRight = "com.apple.ServiceManagement.blesshelper";

// The system's waits (seconds).
inline constexpr double kDelayBeforeSending = 2.0;
inline constexpr double kPauseAfterFailedSend = 4.0;
inline constexpr double kWaitForDone = 900.0;

inline constexpr std::string_view kLsregisterPath =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";

class CleanerController {
 public:
  // `toolBundle` is the tool's own bundle, which carries the helper; the
  // waits count on `waitClock`.
  CleanerController(const platform::Services& services, std::string toolBundle,
                    platform::WaitClock& waitClock);

  // Every installed copy of the product once that a request may name
  // (installer::RequestableCopies), launch-services copies first, and how
  // each was found; an error when launch services cannot be read.
  platform::Result<std::vector<installer::FoundCopy>> findInstalledCopies(
      std::string_view bundleIdentifier);
  // The same for each of `bundleIdentifiers`, in their order, found in one
  // pass (installer::InstalledCopiesOfProducts).
  platform::Result<std::vector<std::vector<installer::FoundCopy>>> findInstalledCopies(
      const std::vector<std::string_view>& bundleIdentifiers);
  // Their paths; none when launch services cannot be read.
  std::vector<std::string> getInstalledProductListForBundleID(std::string_view bundleIdentifier);

  // 0 once the helper has reported done, and the editor copies it removed
  // are then unregistered from launch services (one still on disk stays
  // registered; a journaled run's all stay); otherwise launchTool()'s
  // status.
  int removeApps(const std::vector<ConfirmationRow>& quillarRows,
                 const std::vector<ConfirmationRow>& perusaRows);
  // The same for the copies of every product that `request` names, its
  // tool's bundle this tool's; the removed copies of each product that
  // launch services forgets (products::Product) are unregistered.
  int removeCopies(cleaner::CleanerRequest request);
  // Authorizes (the right to bless the helper, and the helper's own right
  // as the request's proof), blesses the helper, sends it the request 2 s
  // later and waits up to 900 s for done: 0, an authorization's status,
  // kHelperLaunchFailed or kHelperDidNotFinish. The proof is destroyed at
  // the end.
  int launchTool(const cleaner::CleanerRequest& request);
  // The same for any message the helper serves (protocol/JournalRequest.h).
  int launchTool(std::int32_t messageId, const std::string& text);
  // From now on a removal is journaled: the helper keeps what it takes.
  void journalRemovals() { journaled_ = true; }
  // Turns the run loop in its slices (platform::kRunLoopSlice) until
  // `seconds` have passed on the wait clock or the done flag is set.
  void waitTillTimeout(double seconds);
  void unregisterQuillarFromLaunchServicesDB(const std::string& appPath);

  const std::string& toolBundle() const { return toolBundle_; }
  // Why the last launchTool() failed, for a person to read; empty when it
  // did not.
  const std::string& failureDescription() const { return failureDescription_; }

 private:
  int blessAndSend(std::int32_t messageId, const std::string& text,
                   const platform::AuthorizationExternalForm& proof);

  const platform::Services& services_;
  const std::string toolBundle_;
  platform::WaitClock& waitClock_;
  std::string failureDescription_;
  bool journaled_ = false;
};
