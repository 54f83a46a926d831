/*
 * Starts a small probe program inside a scratch machine root and judges the process service by
 * what the probe prints, how it exits or which signal ends it. The fixture copies the probe into
 * the root before each test; probe() sends its output to a file there and hands back the lines.
 * Tests that need the running child call launch() instead, then signal it, wait for it or let its
 * handle go. Dropping privileges cannot be undone, so those checks run in death-test children
 * whose exit code carries the verdict.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "tests/support/scratch_root.h"

namespace {

using platform::ErrorCode;
using platform::LaunchOptions;
using platform::TerminationReason;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr const char* kProbe = "/usr/bin/probe";
constexpr const char* kOutput = "/private/tmp/probe.out";

// Empty lines in the middle are kept, but a final newline adds no empty element: "a\n\nb\n" gives
// "a", "", "b". Empty text gives no lines at all.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Gone for good: /proc keeps a zombie's entry until it is reaped.
bool becomesReaped(platform::ProcessId pid) {
  // 500 looks, 10 ms apart, give the reaping about five seconds. If the pid were reused in that
  // time, the new process would count as the old one still being there.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (!std::filesystem::exists("/proc/" + std::to_string(pid))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.makeFolder("/usr/bin");
    root_.makeFolder("/private/tmp");
    // copy_file throws if the target exists, so the root must not hold a probe yet.
    std::filesystem::copy_file(IPC_PROBE, root_.host(kProbe));
    // The bits for others matter too: one test runs the probe as a user who neither owns it nor
    // shares its group.
    std::filesystem::permissions(root_.host(kProbe), std::filesystem::perms(0755));
  }

  // Runs the probe with its output in the root and answers the lines.
  std::vector<std::string> probe(std::vector<std::string> arguments,
                                 LaunchOptions options = {}) {
    // Replaces any output path the caller set, because the lines are read back from this file.
    options.outputPath = kOutput;
    // Output is appended to an existing file, so a second probe() in the same test would otherwise
    // also answer the first one's lines. Removing a file that is not there is no error.
    std::filesystem::remove(root_.host(kOutput));
    auto termination = processes().run(kProbe, arguments, options);
    EXPECT_TRUE(termination.ok()) << termination.error().localizedDescription();
    if (termination) {
      EXPECT_EQ(termination->status, 0);
    }
    return linesOf(root_.readFile(kOutput));
  }
  platform::Processes& processes() const { return root_.services().processes; }

  quiltest::ScratchRoot root_;
};

TEST_F(ProcessTest, ExitStatusIsReported) {
  for (int status : {0, 1, 42, 255}) {
    auto termination = processes().run(kProbe, {"exit", std::to_string(status)});
    ASSERT_TRUE(termination.ok()) << termination.error().localizedDescription();
    EXPECT_EQ(termination->reason, TerminationReason::Exit);
    // The number is checked besides the name, so renumbering the enumerators fails here; 2 is the
    // value for a child ended by a signal.
    EXPECT_EQ(static_cast<int>(termination->reason), 1);
    EXPECT_EQ(termination->status, status);
  }
}

TEST_F(ProcessTest, KilledChildReportsItsSignal) {
  for (int signalNumber : {SIGKILL, SIGTERM}) {
    auto child = processes().launch(kProbe, {"sleep"});
    ASSERT_TRUE(child.ok()) << child.error().localizedDescription();
    ASSERT_EQ(::kill((*child)->processId(), signalNumber), 0);
    auto termination = (*child)->wait();
    ASSERT_TRUE(termination.ok());
    EXPECT_EQ(static_cast<int>(termination->reason), 2);
    // For a killed child the status holds the signal number instead of an exit status, so SIGKILL
    // gives 9.
    EXPECT_EQ(termination->status, signalNumber);
  }
}

TEST_F(ProcessTest, ArgumentsArePassedVerbatimWithoutAShell) {
  // Each of these would be split, expanded, unquoted or dropped by a shell, or shows that an
  // argument with a space or no characters stays one argument.
  const std::vector<std::string> arguments = {
      "args", "two words", "\"double\"", "'single'", ";", "a;b", "$HOME", "*", "", "`id`", "|"};
  // The probe prints each argument as its length, a colon and the text, starting with its own
  // path: "14:/usr/bin/probe", then "4:args". The length makes the empty argument visible, as
  // "0:".
  std::vector<std::string> expected = {std::to_string(std::strlen(kProbe)) + ":" + kProbe};
  for (const std::string& argument : arguments)
    expected.push_back(std::to_string(argument.size()) + ":" + argument);
  EXPECT_THAT(probe(arguments), ElementsAreArray(expected));
}

TEST_F(ProcessTest, EnvironmentIsExactlyTheGivenOnePlusTheMachineRoot) {
  const std::string variable(platform::hosted::kMachineRootVariable);
  // The child is given the root with its links resolved, so the expected text has to be canonical
  // as well.
  const std::string root = variable + "=" + std::filesystem::canonical(root_.hostRoot()).string();
  LaunchOptions options;
  // The caller's own value for the root variable must lose: the expected list has the variable
  // once, with the real root.
  options.environment = {{"A", "1"}, {"B", "two words"}, {variable, "/elsewhere"}};
  EXPECT_THAT(probe({"env"}, options), ElementsAre("A=1", "B=two words", root));
  // Without a given environment the child gets a fixed PATH, not the variables of the test
  // process.
  EXPECT_THAT(probe({"env"}), ElementsAre("PATH=/usr/bin:/bin:/usr/sbin:/sbin", root));
}

TEST_F(ProcessTest, LaunchFailuresAreErrors) {
  root_.writeFile("/usr/bin/plain", "not a program");
  // With no execute bit set for anyone, even root may not execute the file, so the case holds for
  // a test run as root.
  std::filesystem::permissions(root_.host("/usr/bin/plain"), std::filesystem::perms(0644));
  // The last path would name the probe if it began with a slash. It is refused for its form, not
  // looked up and reported as NotFound.
  const struct {
    const char* executable;
    ErrorCode code;
  } cases[] = {
      {"/usr/bin/missing", ErrorCode::NotFound},
      {"/no/such/folder/tool", ErrorCode::NotFound},
      {"/usr/bin/plain", ErrorCode::PermissionDenied},
      {"usr/bin/probe", ErrorCode::InvalidArgument},
  };
  for (const auto& testCase : cases) {
    auto child = processes().launch(testCase.executable, {"exit", "0"});
    ASSERT_FALSE(child.ok()) << testCase.executable;
    EXPECT_EQ(child.error().code(), testCase.code) << testCase.executable;
    EXPECT_FALSE(child.error().localizedDescription().empty());
  }
}

TEST_F(ProcessTest, ExecutableIsResolvedInsideTheRoot) {
  // With a probe on the host too, a link followed out of the root would still run one, and the
  // test would prove nothing.
  ASSERT_FALSE(std::filesystem::exists(kProbe)) << "the host must not have the probe";
  root_.makeFolder("/usr/local/bin");
  // An absolute link means the root's /usr/bin, not the host's.
  std::filesystem::create_symlink("/usr/bin/probe", root_.host("/usr/local/bin/linked"));
  auto termination = processes().run("/usr/local/bin/linked", {"exit", "7"});
  ASSERT_TRUE(termination.ok()) << termination.error().localizedDescription();
  EXPECT_EQ(termination->status, 7);
}

TEST_F(ProcessTest, OutputIsAppendedToTheFileInTheRoot) {
  // Calls run() directly, since probe() deletes the output file before each run.
  LaunchOptions options;
  options.outputPath = kOutput;
  ASSERT_TRUE(processes().run(kProbe, {"args", "first"}, options).ok());
  ASSERT_TRUE(processes().run(kProbe, {"args", "second"}, options).ok());
  EXPECT_THAT(linesOf(root_.readFile(kOutput)),
              ElementsAre("14:/usr/bin/probe", "4:args", "5:first", "14:/usr/bin/probe",
                          "4:args", "6:second"));
}

TEST_F(ProcessTest, OutputPathThatIsALinkIsRefused) {
  root_.writeFile("/private/etc/keep", "intact");
  // The link stands where the output file would be opened. The launch must fail instead of writing
  // through it, even though the root has a file at the path it names.
  std::filesystem::create_symlink("/private/etc/keep", root_.host(kOutput));
  LaunchOptions options;
  options.outputPath = kOutput;
  auto child = processes().launch(kProbe, {"args", "x"}, options);
  EXPECT_FALSE(child.ok());
  EXPECT_EQ(root_.readFile("/private/etc/keep"), "intact");
}

TEST_F(ProcessTest, ChildInheritsOnlyTheStandardStreams) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  // If a standard stream were closed, open() would return its number, and the leaked descriptor
  // would hide among the expected 0, 1 and 2.
  ASSERT_GE(leaked, 3);
  auto descriptors = probe({"fds"});
  ::close(leaked);
  EXPECT_THAT(descriptors, ElementsAre("0", "1", "2"));
}

TEST_F(ProcessTest, IgnoredSignalsAreResetForTheChild) {
  struct sigaction ignore {}, previous {};
  // exec resets handlers to the default but keeps ignored signals ignored, so only an ignored one
  // shows whether the launch resets it.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  auto disposition = probe({"sigpipe"});
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_THAT(disposition, ElementsAre("default"));
}

TEST_F(ProcessTest, DaemonRunsInItsOwnSessionWithNullInput) {
  LaunchOptions options;
  options.daemon = true;
  EXPECT_THAT(probe({"session"}, options), ElementsAre("leader", "/dev/null"));
  // An ordinary child shares the session it was started from. Its input is whatever the test was
  // started with, so that line only has to exist.
  EXPECT_THAT(probe({"session"}), ElementsAre("member", ::testing::_));
}

TEST_F(ProcessTest, ChildRunsAsTheGivenUserWithoutSupplementaryGroups) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing ids needs root";
  // The user must be able to reach its executable.
  std::filesystem::permissions(root_.hostRoot(), std::filesystem::perms(0755));
  LaunchOptions options;
  // The two ids differ, so a user and group given the wrong way round would show. The last number
  // expected below is 0, for no supplementary groups.
  options.userId = 65534;
  options.groupId = 65533;
  EXPECT_THAT(probe({"ids"}, options), ElementsAre("65534 65533 0"));
}

TEST_F(ProcessTest, ChildThatIsNotWaitedForIsReaped) {
  platform::ProcessId finished = 0;
  {
    // The handle goes at the end of this block without a wait(), whether or not the child has
    // ended by then.
    auto child = processes().launch(kProbe, {"exit", "0"});
    ASSERT_TRUE(child.ok());
    finished = (*child)->processId();
  }
  EXPECT_TRUE(becomesReaped(finished));

  // One that ends only after it was let go.
  platform::ProcessId running = 0;
  {
    auto child = processes().launch(kProbe, {"sleep"});
    ASSERT_TRUE(child.ok());
    running = (*child)->processId();
  }
  // kill() fails for a pid that is gone, so this also shows that letting the handle go did not end
  // and reap the running child.
  ASSERT_EQ(::kill(running, SIGKILL), 0);
  EXPECT_TRUE(becomesReaped(running));
}

TEST_F(ProcessTest, ChildCanBeWaitedForOnlyOnce) {
  auto child = processes().launch(kProbe, {"exit", "3"});
  ASSERT_TRUE(child.ok());
  auto moved = std::move(child).value();
  ASSERT_TRUE(moved->wait().ok());
  // The first wait() used up the child's result; a second one must answer an error, neither
  // blocking nor repeating status 3.
  auto again = moved->wait();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code(), ErrorCode::InvalidArgument);
}

TEST(ProcessFactsTest, EnvironmentAndProcessId) {
  const quiltest::ScratchRoot root;
  platform::Processes& processes = root.services().processes;
  ::setenv("QUIL_PROCESS_TEST", "a=b", 1);
  auto environment = processes.environment();
  ::unsetenv("QUIL_PROCESS_TEST");
  // The value holds an equals sign itself, so an entry has to be split at its first one.
  EXPECT_EQ(environment["QUIL_PROCESS_TEST"], "a=b");
  EXPECT_EQ(processes.currentProcessId(), ::getpid());
}

// Both objects are made on the first call and last until the program ends. The service is built
// from the root, so the root is declared first and is destroyed last.
platform::Processes& realMachineProcesses() {
  static const auto root = std::move(platform::hosted::MachineRoot::open("")).value();
  static const auto processes = platform::hosted::makeHostedProcesses(*root);
  return *processes;
}

// Both run in a forked child: the test process keeps its rights.
[[noreturn]] void dropAndCheckEveryId() {
  bool dropped = realMachineProcesses().dropPrivileges(65534, 65533).ok();
  // All three user ids are read because a saved id left at 0 would let the process become root
  // again.
  uid_t real, effective, saved;
  ::getresuid(&real, &effective, &saved);
  bool changed = dropped && real == 65534 && effective == 65534 && saved == 65534 &&
                 ::getgid() == 65533 && ::getgroups(0, nullptr) == 0;
  ::_exit(changed ? 0 : 1);
}

[[noreturn]] void dropTwice() {
  // A test run without root skips this step, since it is unprivileged already. Exit code 2 tells a
  // failed first drop from code 1, where the second one succeeded or gave no message.
  if (::geteuid() == 0 && !realMachineProcesses().dropPrivileges(65534, 65534).ok()) ::_exit(2);
  // Now unprivileged: regaining root must fail and say so.
  auto status = realMachineProcesses().dropPrivileges(0, 0);
  ::_exit(!status.ok() && !status.error().localizedDescription().empty() ? 0 : 1);
}

TEST(DropPrivilegesTest, ClearsGroupsThenSetsGroupAndUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing ids needs root";
  // This style runs the test program anew for the death test instead of going on from a plain
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dropAndCheckEveryId(), ::testing::ExitedWithCode(0), "");
}

TEST(DropPrivilegesTest, ReportsAFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dropTwice(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
