// sudo -u: runs a command of the machine as one of its users.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "simulator/testing/test_machine.h"

namespace {

using quiltest::MachineOptions;
using quiltest::RunOptions;
using quiltest::TestMachine;
using quiltest::ToolRun;
using testing::HasSubstr;

// Runs the machine's sudo, mostly on a probe installed in the machine that prints its ids and
// environment, or ends with the status or signal its argument asks for. What the probe prints
// shows who it ran as, its status shows whether sudo passes results on, and empty output shows
// that a refused command never started. Tests that have to change users skip themselves without
// root, while those for an unknown user and bad usage run either way.
constexpr const char* kProbe = "/usr/local/bin/probe";

class Sudo : public testing::Test {
 protected:
  // Bob's id is fixed because a test compares the probe's whole line with uid=502. Alice takes the
  // default, which a later test expects to be 501.
  Sudo() : machine_(MachineOptions{.users = {{"alice", {}}, {"bob", 502}}}) {
    // Placed in /usr/local/bin so that the lookup test can also find it by its bare name.
    machine_.installExecutable(QUIL_SIM_PROBE, kProbe);
  }

  ToolRun sudo(const std::vector<std::string>& arguments, const RunOptions& options = {}) const {
    return machine_.run("/usr/bin/sudo", arguments, options);
  }

  TestMachine machine_;
};

TEST_F(Sudo, RunsTheCommandAsTheUser) {
  if (geteuid() != 0) GTEST_SKIP() << "changing users needs root";
  // No HOME of the caller's: the domain lands in alice's home only if sudo
  // gives her own, and the file is hers only if defaults ran as her.
  const auto run =
      sudo({"-u", "alice", "/usr/bin/defaults", "write", "com.korvath.Sudo", "Key", "value"});
  // Stops here on failure, since the file checked below would not have been written.
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const std::string file = "/Users/alice/Library/Preferences/com.korvath.Sudo.plist";
  ASSERT_TRUE(machine_.exists(file));
  EXPECT_EQ(machine_.ownerName(file), "alice");
}

TEST_F(Sudo, GivesTheUsersIdsAndEnvironmentOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "changing users needs root";
  // Both variables contradict bob's own values, so one passed through unchanged would show in the
  // output.
  const auto run = sudo({"-u", "bob", kProbe},
                        RunOptions{.environment = {{"HOME", "/var/root"}, {"USER", "root"}}});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  // Compares the whole line, LOGNAME included, which the caller never set.
  EXPECT_EQ(run.standardOutput, "uid=502 gid=20 groups=0 HOME=/Users/bob USER=bob LOGNAME=bob\n");
}

struct StatusCase {
  const char* name;
  const char* request;  // the probe's argument
  int expected;
  friend void PrintTo(const StatusCase& test, std::ostream* out) { *out << test.name; }
};

// Sudo already derives from testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SudoStatus : public Sudo, public testing::WithParamInterface<StatusCase> {};

TEST_P(SudoStatus, IsTheCommands) {
  if (geteuid() != 0) GTEST_SKIP() << "changing users needs root";
  const auto run = sudo({"-u", "alice", kProbe, GetParam().request});
  EXPECT_EQ(run.exitStatus, GetParam().expected);
}

// A command ended by a signal has no exit status of its own and is reported as a shell would:
// SIGTERM is 15, so 128 + 15 = 143. The 200 shows that plain statuses above 128 pass unchanged
// too.
INSTANTIATE_TEST_SUITE_P(Machine, SudoStatus,
                         testing::Values(StatusCase{"Success", "0", 0},
                                         StatusCase{"Failure", "3", 3},
                                         StatusCase{"Large", "200", 200},
                                         StatusCase{"Signal", "-15", 128 + SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sudo, WithoutUserRunsAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // Without -u the target is root, and HOME, USER and LOGNAME are set for root just as they are
  // for a named user.
  const auto run = sudo({kProbe});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, "uid=0 gid=0 groups=0 HOME=/var/root USER=root LOGNAME=root\n");
}

TEST_F(Sudo, RefusesAnUnknownUser) {
  const auto run = sudo({"-u", "mallory", kProbe});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_THAT(run.standardError, HasSubstr("unknown user mallory"));
  EXPECT_EQ(run.standardOutput, "") << "the command never ran";
}

TEST_F(Sudo, AUserCannotBecomeSomeoneElse) {
  if (geteuid() != 0) GTEST_SKIP() << "running as alice needs root";
  // Root is tried as well as another plain user, since neither may be reached from alice's
  // account.
  for (const std::string target : {"bob", "root"}) {
    const auto run = sudo({"-u", target, kProbe}, RunOptions{.userName = "alice"});
    EXPECT_EQ(run.exitStatus, 1) << target;
    EXPECT_THAT(run.standardError, HasSubstr("a password is required"));
    EXPECT_EQ(run.standardOutput, "");
  }
  // Herself she may be.
  const auto run = sudo({"-u", "alice", kProbe}, RunOptions{.userName = "alice"});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_THAT(run.standardOutput, HasSubstr("uid=501 "));
}

TEST_F(Sudo, LooksCommandsUpInsideTheMachine) {
  if (geteuid() != 0) GTEST_SKIP() << "changing users needs root";
  // The status 4 can only come from the probe, as sudo's own failures exit with 1.
  auto run = sudo({"-u", "alice", "probe", "4"});
  EXPECT_EQ(run.exitStatus, 4) << "found in /usr/local/bin of the machine";

  // The host has these; the machine does not.
  for (const std::string command : {"true", "/bin/true", "/usr/bin/env"}) {
    run = sudo({"-u", "alice", command});
    EXPECT_EQ(run.exitStatus, 1) << command;
    EXPECT_FALSE(run.standardError.empty()) << command;
  }
}

TEST_F(Sudo, RejectsBadUsage) {
  // In turn: no arguments, -u without a name, a user without a command, and an unknown option
  // before a valid command.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-u"}, {"-u", "alice"}, {"-x", kProbe}}) {
    const auto run = sudo(arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.standardError, HasSubstr("usage: sudo"));
    EXPECT_EQ(run.standardOutput, "");
  }
}

}  // namespace
