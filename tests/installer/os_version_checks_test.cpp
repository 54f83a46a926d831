/*
 * Checks the two macOS version tests of the installer utilities against a system version file
 * written on a simulated machine. Each question is put in a forked child, which packs its
 * yes-or-no answers into bits and returns them as its exit status. The parent unpacks the bits and
 * compares them, so one case cannot hand its remembered answer to the next.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "Installers/Common/src/InstallerUtils.h"
#include "platform/hosted/conventions/paths.h"
#include "tests/installer/installer_test_support.h"

namespace {

namespace plist = platform::plist;

using platform::hosted::conventions::kSystemVersionPath;

// Replaces the whole file with this single key, so the product version is all that the checks can
// go by.
void setSystemVersion(const quiltest::TestMachine& machine, const char* version) {
  installertest::writePlist(machine, kSystemVersionPath,
                            plist::Dictionary{{"ProductVersion", plist::Value(version)}});
}

// The checks keep their first answer for the life of the process, so every
// case asks them in a child of its own; this process never asks them.
// `body` answers a few bits, which come back as the child's exit status.
int askInFreshProcess(const std::function<int()>& body) {
  // Marks a body that threw. Real answers use at most four bits, 0 to 15, and so cannot be
  // mistaken for it.
  constexpr int kSetupFailed = 255;
  const pid_t child = ::fork();
  if (child == 0) {
    // The child must never return into the test runner.
    try {
      ::_exit(body());
    } catch (...) {
      ::_exit(kSetupFailed);
    }
  }
  int status = 0;
  // A failed fork, a child ended by a signal and the reserved status all become an exception, so
  // they are not read as answers.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == kSetupFailed)
    throw std::runtime_error("the child did not end normally");
  return WEXITSTATUS(status);
}

struct Answers {
  bool atLeastSierra;
  bool atLeastCatalina;
  bool operator==(const Answers&) const = default;
};

// Sierra is bit 0 and Catalina bit 1, so 10.14 gives 1 and 14.5 gives 3. fromBits must keep the
// same order.
int bits(Answers answers) { return (answers.atLeastSierra ? 1 : 0) | (answers.atLeastCatalina ? 2 : 0); }
Answers fromBits(int bits) { return {(bits & 1) != 0, (bits & 2) != 0}; }
// The first check turns true at 10.12, whatever its name suggests, so it fills the Sierra field.
Answers ask(const quiltest::TestMachine& machine) {
  return {InstallerUils::IsAppleOSX15orHigher(machine.services()),
          IsAppleOSXCatalinaOrHigher(machine.services())};
}

TEST(OperatingSystemChecks, CompareWithTenTwelveAndTenFifteen) {
  struct Case {
    const char* version;
    Answers expected;
  };
  const Case cases[] = {
      {"10.11.6", {false, false}},
      {"10.12", {true, false}},
      {"10.14", {true, false}},
      {"10.14.6", {true, false}},
      {"10.15", {true, true}},
      {"14.5", {true, true}},
  };
  for (const Case& c : cases) {
    quiltest::TestMachine machine;
    setSystemVersion(machine, c.version);
    const Answers answers = fromBits(askInFreshProcess([&] { return bits(ask(machine)); }));
    EXPECT_EQ(answers.atLeastSierra, c.expected.atLeastSierra) << c.version;
    EXPECT_EQ(answers.atLeastCatalina, c.expected.atLeastCatalina) << c.version;
  }
}

// With the version file gone the checks must answer no, not fail or guess a recent system.
TEST(OperatingSystemChecks, WithoutAVersionBothAnswerFalse) {
  quiltest::TestMachine machine;
  ASSERT_EQ(::unlink(machine.host(kSystemVersionPath).c_str()), 0);
  EXPECT_EQ(fromBits(askInFreshProcess([&] { return bits(ask(machine)); })),
            (Answers{false, false}));
}

TEST(OperatingSystemChecks, KeepTheirFirstAnswer) {
  struct Case {
    const char* first;
    const char* then;
    Answers expected;
  };
  const Case cases[] = {{"10.11.6", "14.5", {false, false}}, {"14.5", "10.11.6", {true, true}}};
  for (const Case& c : cases) {
    quiltest::TestMachine machine;
    setSystemVersion(machine, c.first);
    // Both rounds run in the same child, since a second child would start without the remembered
    // answer.
    const int answers = askInFreshProcess([&] {
      const Answers first = ask(machine);
      setSystemVersion(machine, c.then);
      const Answers then = ask(machine);
      // The second pair moves up by two bits. Starting on 14.5 gives 3 | 3 << 2 = 15; starting on
      // 10.11.6 gives 0, where checks that asked afresh would give 12.
      return bits(first) | bits(then) << 2;
    });
    EXPECT_EQ(fromBits(answers & 3), c.expected) << "first asked on " << c.first;
    EXPECT_EQ(fromBits(answers >> 2), c.expected) << "asked again on " << c.then;
  }
}

}  // namespace
