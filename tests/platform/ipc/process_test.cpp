/*
 * Starts real programs through the hosted process service and checks what they find on arrival:
 * their environment, the file their path led to, their signal dispositions and their user and
 * group ids. The fixture copies a probe program into a scratch machine root, and probe() runs it
 * and reads its answer back from an output file in that root. The privilege tests use a second
 * service instead, built on a root opened with an empty path. They do so in death-test children,
 * since dropped ids cannot be taken back.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "tests/support/scratch_root.h"

namespace {

using platform::LaunchOptions;
using ::testing::ElementsAre;

constexpr const char* kProbe = "/usr/bin/probe";
constexpr const char* kOutput = "/private/tmp/probe.out";

// A final newline adds no empty line: for `a\nb\n` the start moves 0, 2, 4 and the loop ends at
// the size with {a, b}. Empty lines in the middle are kept.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.makeFolder("/usr/bin");
    root_.makeFolder("/private/tmp");
    std::filesystem::copy_file(IPC_PROBE, root_.host(kProbe));
    std::filesystem::permissions(root_.host(kProbe), std::filesystem::perms(0755));
  }

  // Runs the probe with its output in the root and answers the lines.
  std::vector<std::string> probe(std::vector<std::string> arguments,
                                 LaunchOptions options = {}) {
    options.outputPath = kOutput;
    // A test may call this twice, so the old output is removed first; lines from an earlier run
    // cannot pass for this one's.
    std::filesystem::remove(root_.host(kOutput));
    auto termination = processes().run(kProbe, arguments, options);
    EXPECT_TRUE(termination.ok()) << termination.error().localizedDescription();
    // EXPECT_TRUE does not end the function, so the result is tested again before it is
    // dereferenced.
    if (termination) {
      EXPECT_EQ(termination->status, 0);
    }
    return linesOf(root_.readFile(kOutput));
  }
  platform::Processes& processes() const { return root_.services().processes; }

  quiltest::ScratchRoot root_;
};

// The caller's value for the machine root variable, `/elsewhere`, loses to the real root. With no
// environment given, the child gets a default PATH and the root, and nothing from the test's own
// environment.
TEST_F(ProcessTest, EnvironmentIsExactlyTheGivenOnePlusTheMachineRoot) {
  const std::string variable(platform::hosted::kMachineRootVariable);
  const std::string root = variable + "=" + std::filesystem::canonical(root_.hostRoot()).string();
  LaunchOptions options;
  options.environment = {{"A", "1"}, {"B", "two words"}, {variable, "/elsewhere"}};
  EXPECT_THAT(probe({"env"}, options), ElementsAre("A=1", "B=two words", root));
  EXPECT_THAT(probe({"env"}), ElementsAre("PATH=/usr/bin:/bin:/usr/sbin:/sbin", root));
}

TEST_F(ProcessTest, ExecutableIsResolvedInsideTheRoot) {
  // With a probe on the host too, a lookup that left the root could also succeed and the test
  // would prove nothing.
  ASSERT_FALSE(std::filesystem::exists(kProbe)) << "the host must not have the probe";
  root_.makeFolder("/usr/local/bin");
  // An absolute link means the root's /usr/bin, not the host's.
  std::filesystem::create_symlink("/usr/bin/probe", root_.host("/usr/local/bin/linked"));
  auto termination = processes().run("/usr/local/bin/linked", {"exit", "7"});
  ASSERT_TRUE(termination.ok()) << termination.error().localizedDescription();
  EXPECT_EQ(termination->status, 7);
}

TEST_F(ProcessTest, IgnoredSignalsAreResetForTheChild) {
  // An ignored signal stays ignored across exec, unlike a handled one, so SIG_IGN is the setting
  // that could leak into the child. The old disposition is put back before the result is judged.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  auto disposition = probe({"sigpipe"});
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_THAT(disposition, ElementsAre("default"));
}

// Both objects are static, so the reference stays valid until the program ends. The root comes
// first because the processes are built on it.
platform::Processes& realMachineProcesses() {
  static const auto root = std::move(platform::hosted::MachineRoot::open("")).value();
  static const auto processes = platform::hosted::makeHostedProcesses(*root);
  return *processes;
}

// Both run in a forked child: the test process keeps its rights.
[[noreturn]] void dropAndCheckEveryId() {
  // User and group get different numbers so that swapping them would show.
  bool dropped = realMachineProcesses().dropPrivileges(65534, 65533).ok();
  // All three user ids are compared, because a saved id of 0 would let the process become root
  // again. A count of 0 from getgroups() means no supplementary group is left.
  uid_t real, effective, saved;
  ::getresuid(&real, &effective, &saved);
  bool changed = dropped && real == 65534 && effective == 65534 && saved == 65534 &&
                 ::getgid() == 65533 && ::getgroups(0, nullptr) == 0;
  ::_exit(changed ? 0 : 1);
}

[[noreturn]] void dropTwice() {
  // Exit code 2 sets a failed first drop apart from a wrong answer to the second call. Run without
  // root, the test goes straight to the second call.
  if (::geteuid() == 0 && !realMachineProcesses().dropPrivileges(65534, 65534).ok()) ::_exit(2);
  // Now unprivileged: regaining root must fail and say so.
  auto status = realMachineProcesses().dropPrivileges(0, 0);
  ::_exit(!status.ok() && !status.error().localizedDescription().empty() ? 0 : 1);
}

TEST(DropPrivilegesTest, ClearsGroupsThenSetsGroupAndUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing ids needs root";
  // The threadsafe style runs the test program afresh for the child instead of going on from a
  // plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dropAndCheckEveryId(), ::testing::ExitedWithCode(0), "");
}

TEST(DropPrivilegesTest, ReportsAFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dropTwice(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
