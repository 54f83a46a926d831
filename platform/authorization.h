// Authorization (Security framework): whether this process may have a
// right, such as installing a privileged helper.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// OSStatus values of the framework.
using AuthorizationStatus = std::int32_t;
inline constexpr AuthorizationStatus kAuthorizationSuccess = 0;
inline constexpr AuthorizationStatus kAuthorizationDenied = -60005;
inline constexpr AuthorizationStatus kAuthorizationCanceled = -60006;

class Authorization {
 public:
  virtual ~Authorization() = default;
  // AuthorizationCreate for the one right `rightName`, interaction allowed
  // and the right extended: kAuthorizationSuccess when it is granted,
  // kAuthorizationDenied when it is refused, kAuthorizationCanceled when
  // the person dismissed the request.
  virtual AuthorizationStatus createWithRight(std::string_view rightName) = 0;
};

}  // namespace platform
