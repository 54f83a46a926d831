// The running system's version ("ProductVersion" of SystemVersion.plist).
#pragma once

namespace platform {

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
