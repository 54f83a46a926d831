// The running system's version ("ProductVersion" of SystemVersion.plist).
#pragma once

#include <string_view>

namespace platform {

// Where macOS keeps it; the heartbeat's version switch reads the file itself.
inline constexpr std::string_view kSystemVersionPlistPath =
    "/System/Library/CoreServices/SystemVersion.plist";

struct OperatingSystemVersion {
  int major;
  int minor;
  int patch;
};

class SystemVersion {
 public:
  virtual ~SystemVersion() = default;
  // False when the version cannot be read.
  virtual bool isOperatingSystemAtLeastVersion(OperatingSystemVersion version) = 0;
};

}  // namespace platform
