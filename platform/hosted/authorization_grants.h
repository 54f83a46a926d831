// What the simulated Mac's authorization service decides and keeps: whether
// a user may have a right, and the records of the authorizations it granted
// (conventions/authorization_records.h). Shared by the hosted Authorization,
// which keeps the records itself in a process that may write them, and the
// authorization host, which keeps them for one that may not.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/authorization.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/result.h"
#include "platform/users.h"

namespace platform::hosted {

class MachineRoot;

// Long enough for a person to confirm and the helper to be started; the
// tool destroys its authorization at the end of the run anyway.
inline constexpr std::chrono::minutes kAuthorizationLifetime{5};

// The authorization host's exit statuses, beside any other for a failure:
//   authorizationhost grant RIGHT   the form in hex on standard output
//   authorizationhost destroy       the form in hex on standard input
inline constexpr int kAuthorizationHostGranted = 0;
inline constexpr int kAuthorizationHostDenied = 1;
inline constexpr int kAuthorizationHostCanceled = 2;

// The user the machine's services run as: root, or, on a machine a user
// laid out for themself, that user, who owns its "/".
std::uint32_t machineOwnerOf(const MachineRoot& root);

// The rule of `right` for `userId`: "allow" (or no rule) grants the right to
// root, to the machine's owner and to the members of "admin", and refuses
// everybody else; "deny" and "cancel" answer as they say; rules that cannot
// be read refuse.
AuthorizationStatus statusOfRight(FileSystem& files, UserDatabase& users, std::string_view right,
                                  std::uint32_t userId, std::uint32_t machineOwner);

// When the process `pid` started, in clock ticks since boot; none when
// there is no such process.
std::optional<std::uint64_t> processStartTime(ProcessId pid);

// Records an authorization for `right` granted to `process` (which must be
// running), expiring kAuthorizationLifetime from now. Only a process
// running as the machine's owner may.
Result<AuthorizationExternalForm> recordAuthorization(FileSystem& files, const Clock& clock,
                                                      std::uint32_t machineOwner,
                                                      std::string_view right,
                                                      const AuthorizedProcess& process);
// Removes the record, when it was granted to `process`.
Status removeAuthorization(FileSystem& files, std::uint32_t machineOwner,
                           const AuthorizationExternalForm& externalForm,
                           const AuthorizedProcess& process);
// Whether the form names a record, kept where only the machine's owner can
// have written it, that holds `right`, has not expired and was granted to
// `process` as it runs now.
Status checkAuthorization(FileSystem& files, const Clock& clock, std::uint32_t machineOwner,
                          const AuthorizationExternalForm& externalForm, std::string_view right,
                          const AuthorizedProcess& process);

}  // namespace platform::hosted
