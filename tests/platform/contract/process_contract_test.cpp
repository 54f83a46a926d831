// What every implementation of child processes (platform/process.h) does,
// with the test probe (tests/platform/ipc/ipc_probe.cpp) as the child.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_signing.h"
#include "platform/process.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

using platform::ErrorCode;
using platform::LaunchOptions;
using platform::TerminationReason;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A newline ends a line rather than separating two, so a final one adds no empty entry, while
// empty lines inside are kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without its newline is still taken; start then moves past the end and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Gone for good: a zombie still takes signal 0 until it is reaped.
bool becomesReaped(platform::ProcessId pid) {
  // Reaping happens on somebody else's time, so this asks for about 5 s: 500 attempts, 10 ms
  // apart.
  for (int attempt = 0; attempt < 500; ++attempt) {
    // Signal 0 delivers nothing and just checks that the process exists. Only ESRCH means it is
    // gone; a failure such as EPERM would come from a process that is still there.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The children are real processes, so what happened inside one is learnt from its exit status or
// from the lines it prints to a file in folder_.
class ProcessContractTest : public ContractTest {
 protected:
  // Runs the probe with its output in the scratch folder and answers the
  // lines.
  std::vector<std::string> probe(std::vector<std::string> arguments, LaunchOptions options = {}) {
    // A new file for every run, because output is appended: a shared one would still hold the
    // lines of the run before. This replaces any outputPath the caller set.
    const std::string output = folder_ + "/probe-" + std::to_string(runs_++) + ".out";
    options.outputPath = output;
    auto termination = processes().run(probeProgram(), arguments, options);
    // Failures are recorded without ending the test, since a method that returns a value cannot
    // use ASSERT; the answer is then whatever can still be read, or no lines.
    EXPECT_TRUE(termination.ok()) << termination.error().localizedDescription();
    if (termination) {
      EXPECT_EQ(termination->status, 0);
    }
    const auto text = services().files.readText(output, 1 << 20);
    return text ? linesOf(*text) : std::vector<std::string>();
  }
  platform::Processes& processes() const { return services().processes; }
  std::string probeProgram() const { return machine().probeProgram(); }

  const std::string folder_ = machine().scratchFolder();
  int runs_ = 0;
};

TEST_P(ProcessContractTest, ExitStatusIsReported) {
  // 0 and 255 are the ends of the range an exit status can report.
  for (int status : {0, 1, 42, 255}) {
    auto termination = processes().run(probeProgram(), {"exit", std::to_string(status)});
    ASSERT_TRUE(termination.ok()) << termination.error().localizedDescription();
    EXPECT_EQ(termination->reason, TerminationReason::Exit);
    // Pins the number behind the name: 1 for an exit, and 2 for a signal in the next test.
    EXPECT_EQ(static_cast<int>(termination->reason), 1);
    EXPECT_EQ(termination->status, status);
  }
}

TEST_P(ProcessContractTest, KilledChildReportsItsSignal) {
  for (int signalNumber : {SIGKILL, SIGTERM}) {
    auto child = processes().launch(probeProgram(), {"sleep"});
    ASSERT_TRUE(child.ok()) << child.error().localizedDescription();
    // The child has not been waited for, so its pid cannot have been given to another process yet.
    ASSERT_EQ(::kill((*child)->processId(), signalNumber), 0);
    auto termination = (*child)->wait();
    ASSERT_TRUE(termination.ok());
    EXPECT_EQ(static_cast<int>(termination->reason), 2);
    // For a signal, status holds the signal number instead of an exit code.
    EXPECT_EQ(termination->status, signalNumber);
  }
}

TEST_P(ProcessContractTest, ArgumentsArePassedVerbatimWithoutAShell) {
  // "args" picks what the probe does and is echoed like the rest. The others are things a shell
  // would split, expand, run or drop.
  const std::vector<std::string> arguments = {
      "args", "two words", "\"double\"", "'single'", ";", "a;b", "$HOME", "*", "", "`id`", "|"};
  // The probe prints each argument as its length, a colon and the text, starting with the path it
  // was run by. So "two words" is one line, "9:two words", and the empty argument still shows, as
  // "0:".
  std::vector<std::string> expected = {std::to_string(probeProgram().size()) + ":" +
                                       probeProgram()};
  for (const std::string& argument : arguments)
    expected.push_back(std::to_string(argument.size()) + ":" + argument);
  EXPECT_THAT(probe(arguments), ElementsAreArray(expected));
}

TEST_P(ProcessContractTest, TheChildGetsTheGivenEnvironmentAndNoneOfOurs) {
  ::setenv("QUIL_CONTRACT_SECRET", "ours", 1);
  // The variable set above stays in this process's environment during both launches and is removed
  // afterwards; otherwise its absence in the child would prove nothing.
  LaunchOptions options;
  options.environment = {{"A", "1"}, {"B", "two words"}};
  const auto given = probe({"env"}, options);
  const auto clean = probe({"env"});
  ::unsetenv("QUIL_CONTRACT_SECRET");
  // A superset, because the child may be given more than was asked for, such as the PATH checked
  // next.
  EXPECT_THAT(given, ::testing::IsSupersetOf({"A=1", "B=two words"}));
  // Even with no environment given, the child has a PATH.
  EXPECT_THAT(clean, ::testing::Contains(::testing::StartsWith("PATH=")));
  for (const auto& environment : {given, clean})
    EXPECT_THAT(environment, ::testing::Not(::testing::Contains(::testing::HasSubstr("ours"))));
}

TEST_P(ProcessContractTest, LaunchFailuresAreErrors) {
  const std::string plain = folder_ + "/plain";
  // Mode 0644 has no execute bit, so the file exists but may not be run, even by root:
  // PermissionDenied, not NotFound.
  ASSERT_TRUE(services().files.writeNewFile(plain, "not a program", 0644));
  const struct {
    std::string executable;
    ErrorCode code;
  } cases[] = {
      {folder_ + "/missing", ErrorCode::NotFound},
      {folder_ + "/no/such/folder/tool", ErrorCode::NotFound},
      {plain, ErrorCode::PermissionDenied},
      {probeProgram().substr(1), ErrorCode::InvalidArgument},
  };
  // The failure has to come back from launch() itself, not later as the exit status of a child.
  // The last case is the probe's path without its leading slash, a relative path that is refused
  // as an argument.
  for (const auto& testCase : cases) {
    auto child = processes().launch(testCase.executable, {"exit", "0"});
    ASSERT_FALSE(child.ok()) << testCase.executable;
    EXPECT_EQ(child.error().code(), testCase.code) << testCase.executable;
    EXPECT_FALSE(child.error().localizedDescription().empty());
  }
}

TEST_P(ProcessContractTest, OutputIsAppendedToTheFile) {
  LaunchOptions options;
  options.outputPath = folder_ + "/appended.out";
  // Two runs share one file; the second must add its three lines after the first's instead of
  // truncating them.
  ASSERT_TRUE(processes().run(probeProgram(), {"args", "first"}, options).ok());
  ASSERT_TRUE(processes().run(probeProgram(), {"args", "second"}, options).ok());
  const std::string program = std::to_string(probeProgram().size()) + ":" + probeProgram();
  EXPECT_THAT(linesOf(services().files.readText(*options.outputPath, 1 << 20).value()),
              ElementsAre(program, "4:args", "5:first", program, "4:args", "6:second"));
}

TEST_P(ProcessContractTest, OutputPathThatIsALinkIsRefused) {
  const std::string kept = folder_ + "/keep";
  ASSERT_TRUE(services().files.writeNewFile(kept, "intact"));
  LaunchOptions options;
  options.outputPath = folder_ + "/probe.out";
  // The output path is now a link to `keep`. Were it followed, the probe's output would be
  // appended there, which the last check would see.
  machine().makeSymbolicLink(*options.outputPath, kept);
  auto child = processes().launch(probeProgram(), {"args", "x"}, options);
  EXPECT_FALSE(child.ok());
  EXPECT_EQ(services().files.readText(kept, 100).value(), "intact");
}

TEST_P(ProcessContractTest, ChildInheritsOnlyTheStandardStreams) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  // With 0, 1 and 2 open, the new descriptor is at least 3; a lower number would be one of the
  // standard streams the child is meant to have.
  ASSERT_GE(leaked, 3);
  auto descriptors = probe({"fds"});
  ::close(leaked);
  EXPECT_THAT(descriptors, ElementsAre("0", "1", "2"));
}

TEST_P(ProcessContractTest, DaemonRunsInItsOwnSessionWithNullInput) {
  LaunchOptions options;
  options.daemon = true;
  // The probe prints two lines: whether it leads its session, and what its input is.
  EXPECT_THAT(probe({"session"}, options), ElementsAre("leader", "/dev/null"));
  // Without the daemon option the input depends on how the tests were started, so the second line
  // may be anything.
  EXPECT_THAT(probe({"session"}), ElementsAre("member", ::testing::_));
}

TEST_P(ProcessContractTest, ChildRunsAsTheGivenUserWithoutSupplementaryGroups) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing ids needs root";
  LaunchOptions options;
  // User and group differ so that a mix-up of the two would show in the probe's answer.
  options.userId = 65534;
  options.groupId = 65533;
  // Opens the folder to everyone, so that the output file can be created whichever user it is
  // opened as.
  ASSERT_TRUE(services().files.setPermissions(folder_, 0777));
  // User id, group id, and 0 for the supplementary groups, none of root's being left.
  EXPECT_THAT(probe({"ids"}, options), ElementsAre("65534 65533 0"));
}

TEST_P(ProcessContractTest, ChildThatIsNotWaitedForIsReaped) {
  platform::ProcessId finished = 0;
  {
    // The handle goes at the end of the block without a wait(). Its pid is kept aside to watch
    // what becomes of the process.
    auto child = processes().launch(probeProgram(), {"exit", "0"});
    ASSERT_TRUE(child.ok());
    finished = (*child)->processId();
  }
  EXPECT_TRUE(becomesReaped(finished));

  // One that ends only after it was let go.
  platform::ProcessId running = 0;
  {
    auto child = processes().launch(probeProgram(), {"sleep"});
    ASSERT_TRUE(child.ok());
    running = (*child)->processId();
  }
  // Success here also shows that letting go of the handle did not end the child; it must be reaped
  // once the signal has ended it.
  ASSERT_EQ(::kill(running, SIGKILL), 0);
  EXPECT_TRUE(becomesReaped(running));
}

TEST_P(ProcessContractTest, ChildCanBeWaitedForOnlyOnce) {
  auto child = processes().launch(probeProgram(), {"exit", "3"});
  ASSERT_TRUE(child.ok());
  auto moved = std::move(child).value();
  ASSERT_TRUE(moved->wait().ok());
  // The first wait reaped the process, so there is nothing left to wait for: an error at once, not
  // a wait without end.
  auto again = moved->wait();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code(), ErrorCode::InvalidArgument);
}

TEST_P(ProcessContractTest, EnvironmentAndProcessIdAreThisProcesss) {
  ::setenv("QUIL_PROCESS_TEST", "a=b", 1);
  // Taken while the variable is set; removing it afterwards does not change this copy.
  auto environment = processes().environment();
  ::unsetenv("QUIL_PROCESS_TEST");
  // The value itself contains an equals sign, so an entry is to be split at the first one:
  // QUIL_PROCESS_TEST=a=b.
  EXPECT_EQ(environment["QUIL_PROCESS_TEST"], "a=b");
  EXPECT_EQ(processes().currentProcessId(), ::getpid());
  EXPECT_EQ(processes().currentUserId(), ::getuid());
}

// --- code that runs only once its signature holds ------------------------------

class SignedLaunchContractTest : public ProcessContractTest {
 protected:
  // Stands in for the plain launch, with the fixture's requirement added to every call.
  platform::Result<std::unique_ptr<platform::ChildProcess>> launch(
      const std::string& program, const std::vector<std::string>& arguments,
      const LaunchOptions& options = {}) {
    return processes().launchSatisfying(program, arguments, requirement_, options);
  }

  // All three conditions must hold: the identifier, an anchor at Apple, and the name on the leaf
  // certificate. The machine's signed probe meets them and the unsigned one does not.
  const platform::CodeRequirement requirement_ =
      platform::CodeRequirement::parse(
          "identifier \"com.example.Probe\" and anchor apple generic and "
          "certificate leaf[subject.CN] = \"QuilCleaner Test Probe\"")
          .value();
};

TEST_P(SignedLaunchContractTest, ASignedProgramRunsWithItsArgumentsAndExitStatus) {
  auto child = launch(machine().signedProbeProgram(), {"exit", "7"});
  ASSERT_TRUE(child.ok()) << child.error().localizedDescription();
  const auto termination = (*child)->wait();
  ASSERT_TRUE(termination.ok());
  EXPECT_EQ(termination->reason, TerminationReason::Exit);
  EXPECT_EQ(termination->status, 7);

  LaunchOptions options;
  options.outputPath = folder_ + "/out";
  auto printing = launch(machine().signedProbeProgram(), {"args", "a b"}, options);
  ASSERT_TRUE(printing.ok());
  ASSERT_TRUE((*printing)->wait().ok());
  const std::string program = machine().signedProbeProgram();
  // The program sees the path it was asked for as its first argument; how the launch checks the
  // signature must not show in it.
  EXPECT_EQ(services().files.readText(*options.outputPath, 1 << 20).value(),
            std::to_string(program.size()) + ":" + program + "\n4:args\n3:a b\n");
}

TEST_P(SignedLaunchContractTest, ProgramsThatAreNotWhatTheRequirementAsksForAreNotRun) {
  const std::string link = folder_ + "/link";
  machine().makeSymbolicLink(link, machine().signedProbeProgram());
  // The unsigned probe fails the requirement. The link is refused although it points to the signed
  // probe, so the path itself must be the program.
  for (const std::string& program : {probeProgram(), link}) {
    const auto child = launch(program, {"exit", "0"});
    ASSERT_FALSE(child.ok()) << program;
    EXPECT_EQ(child.error().code(), ErrorCode::Refused) << program;
    // The path as the caller gave it: for the link, not the target behind it.
    EXPECT_EQ(child.error().path(), program);
    EXPECT_NE(child.error().localizedDescription().find(program), std::string::npos)
        << child.error().localizedDescription();
  }
  const auto missing = launch(folder_ + "/missing", {});
  ASSERT_FALSE(missing.ok());
  // A program that is not there is told apart from one that is refused.
  EXPECT_EQ(missing.error().code(), ErrorCode::NotFound);
}

TEST_P(SignedLaunchContractTest, PollAnswersOnlyOnceTheChildHasEndedAndKillEndsIt) {
  auto running = launch(machine().signedProbeProgram(), {"sleep"});
  ASSERT_TRUE(running.ok());
  auto& child = **running;
  const auto stillRunning = child.poll();
  // A child still running is a successful poll with no termination in it, not an error.
  ASSERT_TRUE(stillRunning.ok());
  EXPECT_FALSE(stillRunning->has_value());

  // kill() sends the signal without promising that the child has already ended, hence the polling
  // below, for about 5 s at most.
  ASSERT_TRUE(child.kill().ok());
  std::optional<platform::Termination> ended;
  for (int attempt = 0; attempt < 500 && !ended; ++attempt) {
    const auto polled = child.poll();
    ASSERT_TRUE(polled.ok());
    ended = *polled;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ended.has_value());
  // Ending by kill() is reported like any other death by signal, with SIGKILL as the status.
  EXPECT_EQ(ended->reason, TerminationReason::UncaughtSignal);
  EXPECT_EQ(ended->status, SIGKILL);
  // Reaped by the poll: its number may be anybody's now.
  EXPECT_FALSE(child.wait().ok());
  // After the reaping, a signal to that number could reach an unrelated process, so kill() has to
  // refuse.
  EXPECT_FALSE(child.kill().ok());
}

QUIL_CONTRACT_SUITE(ProcessContractTest);
// A derived fixture is a suite of its own and needs its own instantiation; without one its tests
// would not run.
QUIL_CONTRACT_SUITE(SignedLaunchContractTest);

}  // namespace
}  // namespace quiltest
