// The signing anchors the machine trusts: the build's production key always,
// its test key on request.
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "simulator/codesign/trust_store.h"
#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

platform::Status trustAnchorFromKeyFile(platform::FileSystem& files, const char* anchorName,
                                        const char* keyFile) {
  auto key = host::readFile(keyFile);
  if (!key) return key.error();
  return quilsim::trustAnchor(files, anchorName, *key);
}

}  // namespace

platform::Status MachineBuilder::trustAnchors(bool trustTestSigning) {
  auto root = platform::hosted::MachineRoot::open(root_);
  if (!root) return root.error();
  const auto users = platform::hosted::makeHostedUserDatabase(**root);
  const auto files = platform::hosted::makeHostedFileSystem(**root, *users);
  if (auto status =
          trustAnchorFromKeyFile(*files, QUIL_PRODUCTION_ANCHOR_NAME, QUIL_PRODUCTION_SIGNING_KEY);
      !status)
    return status;
  if (!trustTestSigning) return platform::Status::success();
  return trustAnchorFromKeyFile(*files, QUIL_TEST_ANCHOR_NAME, QUIL_TEST_SIGNING_KEY);
}

}  // namespace simulator
