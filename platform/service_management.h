// The service manager (ServiceManagement): blessing a privileged helper tool
// that the calling program carries in its bundle (SMJobBless into the system
// launchd domain).
#pragma once

#include <memory>
#include <string_view>

#include "platform/process.h"
#include "platform/result.h"

namespace platform {

// Why a bless failed, as the Error's systemCode(): the service manager's own
// codes (SMErrors.h).
enum class BlessFailure : int {
  // The helper was checked but could not be installed or started.
  InternalFailure = 2,  // kSMErrorInternalFailure
  // The helper does not satisfy the tool's requirement for it, or the tool
  // does not satisfy the helper's requirement for its clients.
  InvalidSignature = 3,  // kSMErrorInvalidSignature
  // There is no helper fit to check: missing, or not a regular file with a
  // single link.
  ToolNotValid = 5,  // kSMErrorToolNotValid
  // A property list lacks what the bless needs: the tool's Info.plist, its
  // "SMPrivilegedExecutables" entry, or the helper's embedded lists.
  InvalidPlist = 10,  // kSMErrorInvalidPlist
};

class ServiceManagement {
 public:
  virtual ~ServiceManagement() = default;

  // Installs the helper "<toolBundle>/Contents/Library/LaunchServices/<label>"
  // once it satisfies the requirement the tool's Info.plist names for it
  // under "SMPrivilegedExecutables" and the tool's program satisfies one of
  // the requirements under "SMAuthorizedClients" in the helper's embedded
  // Info dictionary: as "/Library/PrivilegedHelperTools/<label>" and, its
  // embedded launchd dictionary, "/Library/LaunchDaemons/<label>.plist",
  // replacing an older installation. A service marked "RunAtLoad" starts at
  // once as a daemon (own session, no terminal, HOME=/var/root); the answer
  // is that process, none when it is not to run. On failure nothing is
  // installed, and the error says why (see BlessFailure).
  //
  // `toolBundle` is the calling program's own bundle (its main bundle).
  virtual Result<std::unique_ptr<ChildProcess>> blessHelper(std::string_view toolBundle,
                                                            std::string_view label) = 0;
};

}  // namespace platform
