// The running system's version ("ProductVersion" of SystemVersion.plist).
#pragma once

namespace platform {

struct OperatingSystemVersion {
  int major;
  int minor;
  int patch;
};

// False when the version cannot be read.
bool isOperatingSystemAtLeastVersion(OperatingSystemVersion version);

}  // namespace platform
