// The signing anchors the machine trusts: the build's production key always,
// its test key on request; and seals made with them.
#include "simulator/codesign/code_signer.h"
#include "simulator/codesign/trust_store.h"
#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

// The key is read from the host, while the anchor is stored in the file system passed in, which is
// the machine's.
platform::Status trustAnchorFromKeyFile(platform::FileSystem& files, const char* anchorName,
                                        const char* keyFile) {
  QUIL_ASSIGN_OR_RETURN(key, host::readFile(keyFile));
  return quilsim::trustAnchor(files, anchorName, key);
}

}  // namespace

// The signer works on host paths, so the machine's root goes in front: "/Applications/A.app" under
// "/tmp/m" becomes "/tmp/m/Applications/A.app". The signer calls back with an anchor name to get
// the key.
platform::Status MachineBuilder::sealBundle(std::string_view macBundlePath) {
  return quilsim::sealBundle(hostRoot() + std::string(macBundlePath),
                             [](std::string_view anchorName) -> platform::Result<std::string> {
                               // Any name other than the test anchor's gets the production key.
                               return host::readFile(anchorName == QUIL_TEST_ANCHOR_NAME
                                                         ? QUIL_TEST_SIGNING_KEY
                                                         : QUIL_PRODUCTION_SIGNING_KEY);
                             });
}

platform::Status MachineBuilder::sealAsMakers(std::string_view macBundlePath) {
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  const std::string infoPath = std::string(macBundlePath) + "/Contents/Info.plist";
  QUIL_ASSIGN_OR_RETURN(info, machine->files().readText(infoPath, 1024 * 1024));
  const auto parsed = platform::plist::parse(info);
  // A property list that does not parse and one without an identifier both end in the error below.
  const auto identifier =
      parsed ? parsed->value.stringForKey("CFBundleIdentifier") : std::optional<std::string>();
  if (!identifier)
    return platform::Error(platform::ErrorCode::InvalidFormat, "seal", infoPath,
                           "The bundle names no identifier to seal it under.");
  QUIL_ASSIGN_OR_RETURN(key, host::readFile(QUIL_PRODUCTION_SIGNING_KEY));
  return quilsim::sealBundleAs(
      hostRoot() + std::string(macBundlePath),
      {*identifier, QUIL_PRODUCTION_SIGNING_SUBJECT, QUIL_PRODUCTION_ANCHOR_NAME}, key);
}

// The production anchor comes first, and if it fails the test anchor is not tried.
platform::Status MachineBuilder::trustAnchors(MachineFiles& machine, bool trustTestSigning) {
  QUIL_RETURN_IF_ERROR(trustAnchorFromKeyFile(machine.files(), QUIL_PRODUCTION_ANCHOR_NAME,
                                              QUIL_PRODUCTION_SIGNING_KEY));
  if (!trustTestSigning) return platform::Status::success();
  return trustAnchorFromKeyFile(machine.files(), QUIL_TEST_ANCHOR_NAME, QUIL_TEST_SIGNING_KEY);
}

}  // namespace simulator
