// The hosted platform: every service of platform/services.h on one machine
// root. A program builds it once, where it starts, and passes services()
// on; tests build one per throw-away machine.
#pragma once

#include <memory>
#include <string_view>

#include "platform/result.h"
#include "platform/services.h"

namespace platform::hosted {

class MachineRoot;

class HostedPlatform {
 public:
  // The machine the environment names (see machine_root.h), the real root
  // when it names none.
  static Result<std::unique_ptr<HostedPlatform>> openFromEnvironment(RunLoop& loop);
  // The machine whose "/" is the host folder `hostRoot`.
  static Result<std::unique_ptr<HostedPlatform>> open(std::string_view hostRoot, RunLoop& loop);
  // For a program served by a poll() loop (the helper, the command line,
  // the stand-in tools): installs that loop, then opens the machine the
  // environment names.
  static Result<std::unique_ptr<HostedPlatform>> openWithPollLoop();

  ~HostedPlatform();
  HostedPlatform(const HostedPlatform&) = delete;
  HostedPlatform& operator=(const HostedPlatform&) = delete;

  const Services& services() const { return services_; }
  const MachineRoot& root() const { return *root_; }

 private:
  struct Parts;
  HostedPlatform(std::unique_ptr<MachineRoot> root, std::unique_ptr<Parts> parts, RunLoop& loop);

  std::unique_ptr<MachineRoot> root_;
  std::unique_ptr<Parts> parts_;
  Services services_;
};

}  // namespace platform::hosted
