// Authorization (Security framework): whether this process may have a
// right, such as installing a privileged helper, and the proof of a right
// that one process hands another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/process.h"
#include "platform/result.h"

namespace platform {

// OSStatus values of the framework.
using AuthorizationStatus = std::int32_t;
inline constexpr AuthorizationStatus kAuthorizationSuccess = 0;
inline constexpr AuthorizationStatus kAuthorizationDenied = -60005;
inline constexpr AuthorizationStatus kAuthorizationCanceled = -60006;
inline constexpr AuthorizationStatus kAuthorizationInternal = -60008;

// AuthorizationExternalForm: the bytes that name an authorization to
// another process. They prove nothing by themselves; the receiver asks the
// system what the authorization they name holds, and for whom.
inline constexpr std::size_t kAuthorizationExternalFormLength = 32;
using AuthorizationExternalForm = std::array<std::uint8_t, kAuthorizationExternalFormLength>;

struct ExternalAuthorization {
  AuthorizationStatus status;
  // Meaningful when `status` is kAuthorizationSuccess.
  AuthorizationExternalForm externalForm{};
};

// Whom a received external form must have been granted to: the sending
// process, as the system established it.
struct AuthorizedProcess {
  ProcessId processId;
  std::uint32_t userId;
};

// A right is granted to root and to the members of "admin" (who, on a Mac,
// give their password for it), unless the machine's rules deny it; a
// standard user is refused.
class Authorization {
 public:
  virtual ~Authorization() = default;
  // AuthorizationCreate for the one right `rightName`, interaction allowed
  // and the right extended: kAuthorizationSuccess when it is granted,
  // kAuthorizationDenied when it is refused, kAuthorizationCanceled when
  // the person dismissed the request.
  virtual AuthorizationStatus createWithRight(std::string_view rightName) = 0;

  // The same, then AuthorizationMakeExternalForm: an authorization that
  // holds `rightName` for this process alone, for a few minutes, named by
  // bytes nobody can guess. kAuthorizationInternal when it could not be
  // made.
  virtual ExternalAuthorization createExternalForm(std::string_view rightName) = 0;
  // AuthorizationFree with its rights destroyed, for a form this process
  // made; its bytes name nothing afterwards.
  virtual void destroyExternalForm(const AuthorizationExternalForm& externalForm) = 0;

  // The receiver's side (AuthorizationCreateFromExternalForm, then
  // AuthorizationCopyRights without interaction): succeeds when the form
  // names a live authorization that holds `rightName` and was granted to
  // `process`; otherwise the error says why not.
  virtual Status checkExternalForm(const AuthorizationExternalForm& externalForm,
                                   std::string_view rightName,
                                   const AuthorizedProcess& process) = 0;
};

}  // namespace platform
