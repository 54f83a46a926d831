// The authorizations the authorization service granted (paths.h): one file
// per authorization in a folder that only root reads and writes, named by
// the SHA-256 of the authorization's external form in hex, so that not even
// a listing shows a form. Each is an XML property list:
//   "right"         string: the right it holds
//   "uid", "pid"    integers: the process it was granted to
//   "processStart"  integer: when that process started, in clock ticks
//                   since boot, so that a process that inherits its id is
//                   not taken for it
//   "expires"       integer: seconds since 1970
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/authorization.h"
#include "platform/plist.h"
#include "platform/result.h"

namespace platform::hosted::conventions {

struct AuthorizationRecord {
  std::string right;
  std::uint32_t userId;
  ProcessId processId;
  std::uint64_t processStart;
  std::int64_t expires;
};

// Far above what a record holds.
inline constexpr std::uint64_t kMaximumAuthorizationRecordSize = 4096;

std::string authorizationRecordPath(const AuthorizationExternalForm& externalForm);

plist::Value authorizationRecordValue(const AuthorizationRecord& record);
// An InvalidFormat error when a field is missing or of another type.
Result<AuthorizationRecord> authorizationRecordOf(const plist::Value& value);

// Two lower-case hex digits a byte, as the authorization host writes a form
// to the process it granted it to.
std::string hexOfExternalForm(const AuthorizationExternalForm& externalForm);
std::optional<AuthorizationExternalForm> externalFormOfHex(std::string_view hex);

}  // namespace platform::hosted::conventions
