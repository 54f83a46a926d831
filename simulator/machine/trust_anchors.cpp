// The signing anchors the machine trusts: the build's production key always,
// its test key on request.
#include <stdlib.h>

#include <optional>
#include <string>

#include "simulator/codesign/trust_store.h"
#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

// The trust store writes into the current machine root; the builder's root
// may not be the one this process names.
class MachineRootOverride {
 public:
  explicit MachineRootOverride(const std::string& hostRoot) {
    if (const char* current = getenv("QUIL_SYSROOT")) previous_ = current;
    setenv("QUIL_SYSROOT", hostRoot.c_str(), 1);
  }
  ~MachineRootOverride() {
    if (previous_)
      setenv("QUIL_SYSROOT", previous_->c_str(), 1);
    else
      unsetenv("QUIL_SYSROOT");
  }
  MachineRootOverride(const MachineRootOverride&) = delete;
  MachineRootOverride& operator=(const MachineRootOverride&) = delete;

 private:
  std::optional<std::string> previous_;
};

platform::Status trustAnchorFromKeyFile(const char* anchorName, const char* keyFile) {
  auto key = host::readFile(keyFile);
  if (!key) return key.error();
  return quilsim::trustAnchor(anchorName, *key);
}

}  // namespace

platform::Status MachineBuilder::trustAnchors(bool trustTestSigning) {
  const MachineRootOverride machineRoot(root_);
  if (auto status =
          trustAnchorFromKeyFile(QUIL_PRODUCTION_ANCHOR_NAME, QUIL_PRODUCTION_SIGNING_KEY);
      !status)
    return status;
  if (!trustTestSigning) return platform::Status::success();
  return trustAnchorFromKeyFile(QUIL_TEST_ANCHOR_NAME, QUIL_TEST_SIGNING_KEY);
}

}  // namespace simulator
