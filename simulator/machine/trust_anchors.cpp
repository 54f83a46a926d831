// The signing anchors the machine trusts: the build's production key always,
// its test key on request.
#include "simulator/codesign/trust_store.h"
#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

platform::Status trustAnchorFromKeyFile(platform::FileSystem& files, const char* anchorName,
                                        const char* keyFile) {
  QUIL_ASSIGN_OR_RETURN(key, host::readFile(keyFile));
  return quilsim::trustAnchor(files, anchorName, key);
}

}  // namespace

platform::Status MachineBuilder::trustAnchors(MachineFiles& machine, bool trustTestSigning) {
  QUIL_RETURN_IF_ERROR(trustAnchorFromKeyFile(machine.files(), QUIL_PRODUCTION_ANCHOR_NAME,
                                              QUIL_PRODUCTION_SIGNING_KEY));
  if (!trustTestSigning) return platform::Status::success();
  return trustAnchorFromKeyFile(machine.files(), QUIL_TEST_ANCHOR_NAME, QUIL_TEST_SIGNING_KEY);
}

}  // namespace simulator
