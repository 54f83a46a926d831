// The hosted platform: every service of platform/services.h on one machine
// root. A program gets it from platform.h's factory, which this
// implementation defines; tests build one per throw-away machine.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "platform/result.h"
#include "platform/services.h"

namespace platform::hosted {

class MachineRoot;

class HostedPlatform final : public Platform {
 public:
  // The machine the environment names (see machine_root.h), the real root
  // when it names none.
  static Result<std::unique_ptr<HostedPlatform>> openFromEnvironment(RunLoop& loop);
  // The machine whose "/" is the host folder `hostRoot`.
  static Result<std::unique_ptr<HostedPlatform>> open(std::string_view hostRoot, RunLoop& loop);

  ~HostedPlatform() override;
  HostedPlatform(const HostedPlatform&) = delete;
  HostedPlatform& operator=(const HostedPlatform&) = delete;

  const Services& services() const override { return services_; }
  JournalStorage& journalStorage() const override;
  const MachineRoot& root() const { return *root_; }

 private:
  struct Parts;
  HostedPlatform(std::unique_ptr<MachineRoot> root, std::unique_ptr<Parts> parts, RunLoop& loop);

  std::unique_ptr<MachineRoot> root_;
  std::unique_ptr<Parts> parts_;
  Services services_;
};

// The machine root of a platform that platform.h's factory opened here, for
// the simulator's own programs; none for another implementation's.
const MachineRoot* machineRootOf(const Platform& platform);

}  // namespace platform::hosted
