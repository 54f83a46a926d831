// killall and chown as the end of a clean-up runs them: only the machine's
// own processes are signalled, and owners change on what the machine holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "simulator/testing/test_machine.h"

// Runs the machine's killall and chown through TestMachine::run and checks exit status, standard
// error and the effect on processes and owners. The killall test keeps two processes called
// cfprefsd alive, one launched by the machine and one spawned beside its root by HostProcess, so a
// match by name alone would end both. The chown test is a chain: each step starts from the owners
// the step before it left.
extern char** environ;

namespace {

using quiltest::TestMachine;
using testing::HasSubstr;

constexpr const char* kPreferencesDaemon = "/usr/sbin/cfprefsd";

// A long-running program under the daemon's name, outside any machine.
class HostProcess {
 public:
  // Copies sleep under the daemon's name so that the host too has a process called cfprefsd. The
  // folder must not hold that file yet, since copy_file fails on an existing target.
  explicit HostProcess(const std::string& folder) {
    std::filesystem::create_directories(folder);
    path_ = folder + "/cfprefsd";
    std::filesystem::copy_file("/bin/sleep", path_);
    char* argv[] = {path_.data(), const_cast<char*>("60"), nullptr};
    if (posix_spawn(&pid_, path_.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  // Kills before waiting, because sleep would otherwise hold the wait for up to 60 seconds, and
  // waits so that no zombie stays behind.
  ~HostProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(path_);
  }
  // With WNOHANG, waitpid gives 0 while the child is alive and its pid once it has ended, so a
  // killed process answers false.
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  std::string path_;
  pid_t pid_ = -1;
};

TEST(Killall, EndsTheMachinesProcessesOfThatNameAndNothingOutside) {
  TestMachine machine;
  machine.installExecutable("/bin/sleep", kPreferencesDaemon);
  auto daemon = machine.services().processes.launch(kPreferencesDaemon, {"60"});
  ASSERT_TRUE(daemon) << daemon.error().localizedDescription();
  const HostProcess outside(machine.hostRoot() + "-outside");

  const auto run = machine.run("/usr/bin/killall", {"-9", "cfprefsd"});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  // Waiting makes sure the signalled process has ended, so the second killall must find no match
  // although the outside process still runs.
  const auto ended = (*daemon)->wait();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->reason, platform::TerminationReason::UncaughtSignal);
  EXPECT_EQ(ended->status, SIGKILL);
  EXPECT_TRUE(outside.running()) << "a process outside the machine is never signalled";

  const auto again = machine.run("/usr/bin/killall", {"-9", "cfprefsd"});
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_THAT(again.standardError, HasSubstr("No matching processes"));
  EXPECT_EQ(machine.run("/usr/bin/killall", {}).exitStatus, 1);
}

TEST(Chown, GivesTheItemOrWhatALinkNamesToAUserOfTheMachine) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  TestMachine machine;
  machine.writeFile("/private/tmp/QuilCleanerTool.log", "log");
  machine.makeLink("/private/tmp/link", "/private/tmp/QuilCleanerTool.log");

  // With -h the link alone changes hands: it becomes alice's while the file stays with root. The
  // refusal further down depends on this.
  EXPECT_EQ(machine.run("/usr/sbin/chown", {"-h", "alice:staff", "/private/tmp/link"}).exitStatus,
            0);
  struct stat status;
  ASSERT_EQ(::lstat(machine.host("/private/tmp/link").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, machine.user("alice").uid) << "the link itself";
  EXPECT_EQ(machine.ownerName("/private/tmp/QuilCleanerTool.log"), "root");

  // Root follows root's link, never another user's.
  machine.makeLink("/private/tmp/roots", "/private/tmp/QuilCleanerTool.log");
  EXPECT_EQ(machine.run("/usr/sbin/chown", {"sam:staff", "/private/tmp/roots"}).exitStatus, 0);
  EXPECT_EQ(machine.ownerName("/private/tmp/QuilCleanerTool.log"), "sam");
  // The link is alice's by now, so even root is refused when following it, and the file keeps sam
  // from the step before.
  const auto throughAlices = machine.run("/usr/sbin/chown", {"alice:staff", "/private/tmp/link"});
  EXPECT_EQ(throughAlices.exitStatus, 1);
  EXPECT_THAT(throughAlices.standardError, HasSubstr("another user made"));
  EXPECT_EQ(machine.ownerName("/private/tmp/QuilCleanerTool.log"), "sam");

  const auto unknown = machine.run("/usr/sbin/chown", {"mallory:staff", "/private/tmp/link"});
  EXPECT_EQ(unknown.exitStatus, 1);
  EXPECT_THAT(unknown.standardError, HasSubstr("illegal user or group name"));
  EXPECT_EQ(machine.run("/usr/sbin/chown", {"alice", "/private/tmp/link"}).exitStatus, 1);
}

}  // namespace
