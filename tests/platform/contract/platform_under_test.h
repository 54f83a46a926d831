// What a contract suite runs on: one implementation's services on a machine
// the suite may change, and the few things only the implementation can
// arrange there. Each suite (tests/platform/contract/*_contract_test.cpp)
// is written against the interfaces alone, as what any implementation must
// do, and runs on every implementation its test program links: that
// program defines implementationsUnderTest() (hosted_contracts.cpp for the
// simulated Mac).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace quiltest {

// The rule an authorization right is given, as an administrator sets it.
enum class RightRule { Allow, Deny, Cancel };

class PlatformUnderTest {
 public:
  virtual ~PlatformUnderTest() = default;

  virtual const platform::Services& services() const = 0;

  // A new empty folder (macOS path) of this test alone, that this process
  // may change.
  virtual std::string scratchFolder() const = 0;

  // A symbolic link at the macOS path `path` whose text is `target`.
  virtual void makeSymbolicLink(const std::string& path, const std::string& target) const = 0;

  // The test probe (tests/platform/ipc/ipc_probe.cpp) where it may be run
  // from, unsigned; and the same program signed as "com.example.Probe" by a
  // signer this machine trusts.
  virtual std::string probeProgram() const = 0;
  virtual std::string signedProbeProgram() const = 0;

  // The test library (tests/platform/services/library_fixture.cpp), whose
  // "quil_fixture_answer" answers 2, signed as "com.korvath.KorvathDPL" by a
  // signer this machine trusts; and the same library unsigned.
  virtual std::string signedLibrary() const = 0;
  virtual std::string unsignedLibrary() const = 0;

  // What the system log holds now.
  virtual std::string systemLogText() const = 0;

  // Gives `right` the rule; false when this machine cannot be so arranged.
  virtual bool arrangeRight(std::string_view right, RightRule rule) const = 0;
};

struct ImplementationUnderTest {
  std::string name;
  std::function<std::unique_ptr<PlatformUnderTest>()> make;
  friend void PrintTo(const ImplementationUnderTest& implementation, std::ostream* out) {
    *out << implementation.name;
  }
};

// Each case gets a machine of its own.
class ContractTest : public ::testing::TestWithParam<ImplementationUnderTest> {
 protected:
  const platform::Services& services() const { return machine_->services(); }
  const PlatformUnderTest& machine() const { return *machine_; }

 private:
  std::unique_ptr<PlatformUnderTest> machine_ = GetParam().make();
};

std::vector<ImplementationUnderTest> implementationsUnderTest();

// Runs `suite` on every implementation under test, each case named after it.
#define QUIL_CONTRACT_SUITE(suite)                                                           \
  INSTANTIATE_TEST_SUITE_P(Contract, suite, ::testing::ValuesIn(implementationsUnderTest()), \
                           [](const auto& info) { return info.param.name; })

}  // namespace quiltest
