// An editor copy's removal on a throw-away machine: two users, the cleaner
// tool's bundle with its deployment library, the stand-ins of the products'
// own programs, and what a test needs to plant copies of them that are not
// the maker's or to make time pass.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "cleaner-helper/remover/TFRemoverTool.h"
#include "platform/clock.h"
#include "platform/hosted/conventions/paths.h"
#include "simulator/codesign/code_signer.h"
#include "simulator/products/stand_in_behaviour.h"
#include "simulator/testing/test_machine.h"
#include "tests/support/machine_environment.h"

namespace quiltest {

inline constexpr const char* kCleanerTool = "/Applications/QuilCleanerTool.app";

// Each reading is `step` later than the one before: a wait for anything
// longer than a few steps runs out at once.
class AdvancingClock : public platform::Clock {
 public:
  explicit AdvancingClock(std::chrono::seconds step) : step_(step) {}
  std::chrono::system_clock::time_point now() const override { return now_ += step_; }
  platform::CalendarDate localDate(std::chrono::system_clock::time_point) const override {
    return {2026, 12, 18, 9, 30, 0, 5};
  }

 private:
  std::chrono::seconds step_;
  mutable std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

class EditorRemovalTest : public testing::Test {
 protected:
  EditorRemovalTest()
      : machine(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}, .trustTestSigning = true}) {
    machine.installCleanerTool();
  }

  std::string systemLog() const {
    return machine.readFile(platform::hosted::conventions::kSystemLogPath);
  }
  std::vector<simulator::stand_ins::Run> runsOf(std::string_view program) const {
    std::vector<simulator::stand_ins::Run> runs;
    for (auto& run : simulator::stand_ins::recordedRuns(machine.files()))
      if (run.program == program) runs.push_back(std::move(run));
    return runs;
  }

  // The maker's code at `macPath` made into code that is not the maker's:
  // without its signature, or with one byte changed after signing.
  enum class Forgery { Unsigned, Edited };
  static constexpr Forgery kForgeries[] = {Forgery::Unsigned, Forgery::Edited};
  // What a refusal says of each.
  static const char* signatureOf(Forgery forgery) {
    return forgery == Forgery::Unsigned ? "is not signed"
                                        : "has a signature that is damaged or not trusted";
  }
  void forge(Forgery forgery, std::string_view macPath) const {
    std::string bytes = machine.readFile(macPath);
    if (forgery == Forgery::Unsigned) {
      const auto signature = quilsim::signatureOf(bytes);
      ASSERT_TRUE(signature.has_value()) << macPath;
      bytes.resize(signature->codeLength);
    } else {
      const auto at = bytes.find("GCC: (");
      ASSERT_NE(at, std::string::npos) << macPath;
      bytes[at] = 'g';
    }
    rewrite(macPath, bytes);
  }
  // Text that is no program nor library, signed as the maker's code of
  // `identifier`: it passes every signature check and cannot run or load.
  void signAsTheMakers(std::string_view macPath, std::string_view identifier) const {
    rewrite(macPath, "neither a program nor a library\n");
    const auto key = quilsim::readSigningKey(QUIL_PRODUCTION_SIGNING_KEY);
    ASSERT_TRUE(key.ok());
    const auto signedText = quilsim::signExecutable(
        machine.host(macPath),
        {std::string(identifier), "Developer ID Application: Korvath Inc. (T7Q4W2X9KP)",
         QUIL_PRODUCTION_ANCHOR_NAME},
        *key);
    ASSERT_TRUE(signedText.ok()) << signedText.error().localizedDescription();
  }
  void rewrite(std::string_view macPath, std::string_view bytes) const {
    machine.writeFile(macPath, bytes);
    ASSERT_EQ(::chmod(machine.host(macPath).c_str(), 0755), 0);
  }

  void skipUnlessRoot() const {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: files of other users";
  }

  TestMachine machine;
  // The deployment library acts on the machine of the process that loads it.
  ScopedMachineEnvironment environment{machine.hostRoot()};
};

}  // namespace quiltest
