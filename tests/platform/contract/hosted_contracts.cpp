// The hosted implementation under the contract suites: each case on a
// fresh simulated Mac that trusts the build's test signer.
#include <atomic>
#include <memory>
#include <string>

#include "platform/hosted/conventions/authorization_rules.h"
#include "platform/hosted/conventions/paths.h"
#include "simulator/testing/test_machine.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

using platform::hosted::conventions::AuthorizationRule;

// Owns one simulated machine per object, so what a case changes there is not seen by another
// object. The constructor puts the four programs at fixed paths, which the getters below simply
// return.
class HostedPlatformUnderTest final : public PlatformUnderTest {
 public:
  HostedPlatformUnderTest() {
    machine_.installExecutable(IPC_PROBE, kProbe);
    machine_.installExecutable(IPC_SIGNED_PROBE, kSignedProbe);
    machine_.installExecutable(QUIL_LIBRARY_SIGNED, kSignedLibrary);
    machine_.installExecutable(QUIL_LIBRARY_UNSIGNED, kUnsignedLibrary);
  }

  const platform::Services& services() const override { return machine_.services(); }

  std::string scratchFolder() const override {
    // The counter is shared by all objects in the process, so folder names differ even when one
    // object is asked twice: contract-0, then contract-1.
    static std::atomic<int> next{0};
    const std::string folder = "/private/tmp/contract-" + std::to_string(next++);
    machine_.makeFolder(folder, 0700);
    return folder;
  }

  void makeSymbolicLink(const std::string& path, const std::string& target) const override {
    machine_.makeLink(path, target);
  }

  std::string probeProgram() const override { return kProbe; }
  std::string signedProbeProgram() const override { return kSignedProbe; }
  std::string signedLibrary() const override { return kSignedLibrary; }
  std::string unsignedLibrary() const override { return kUnsignedLibrary; }

  std::string systemLogText() const override {
    return machine_.readFile(platform::hosted::conventions::kSystemLogPath);
  }

  // Whatever is neither Allow nor Deny is set as Cancel. The answer is true in each case, so the
  // authorization test does not skip here.
  bool arrangeRight(std::string_view right, RightRule rule) const override {
    machine_.setAuthorizationRule(right, rule == RightRule::Allow  ? AuthorizationRule::Allow
                                         : rule == RightRule::Deny ? AuthorizationRule::Deny
                                                                   : AuthorizationRule::Cancel);
    return true;
  }

 private:
  static constexpr const char* kProbe = "/usr/local/libexec/quil-probe";
  static constexpr const char* kSignedProbe = "/usr/local/libexec/quil-signed-probe";
  static constexpr const char* kSignedLibrary = "/usr/local/lib/quil-signed.dylib";
  static constexpr const char* kUnsignedLibrary = "/usr/local/lib/quil-unsigned.dylib";

  // It is mutable because the const overrides above still change the machine, by making folders
  // and links for example.
  mutable TestMachine machine_{MachineOptions{.trustTestSigning = true}};
};

}  // namespace

std::vector<ImplementationUnderTest> implementationsUnderTest() {
  // Each call of the lambda makes a new object and with it a new machine. The pointer is spelled
  // with the base type because the lambda's return type is deduced from it.
  return {
      {"Hosted", [] { return std::unique_ptr<PlatformUnderTest>(new HostedPlatformUnderTest); }}};
}

}  // namespace quiltest
