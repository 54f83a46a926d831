// Programs started only once their signature holds, beyond the process
// contract (tests/platform/contract/process_contract_test.cpp): what a user
// can lay at the path on the simulated Mac, and the judged copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/code_signing.h"
#include "platform/process.h"
#include "simulator/codesign/trust_store.h"
#include "tests/support/scratch_root.h"

namespace {

namespace fs = std::filesystem;
using platform::ErrorCode;
using platform::TerminationReason;

constexpr const char* kProgram = "/Library/Application Support/Korvath/Tool";
constexpr const char* kRequirement =
    "identifier \"com.example.Probe\" and anchor apple generic and "
    "certificate leaf[subject.CN] = \"QuilCleaner Test Probe\"";

std::string hostFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SignedLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto trusted = quilsim::trustAnchor(root_.files(), QUIL_TEST_ANCHOR_NAME,
                                              hostFileText(QUIL_TEST_SIGNING_KEY));
    ASSERT_TRUE(trusted.ok()) << trusted.error().localizedDescription();
  }

  // The execute bits are set so that a refusal cannot come from a missing permission. By default
  // the bytes land at `kProgram`, the one path launch() starts.
  void install(const std::string& bytes, std::string_view macPath = kProgram) {
    root_.writeFile(macPath, bytes);
    fs::permissions(root_.host(macPath), fs::perms(0755));
  }

  platform::Result<std::unique_ptr<platform::ChildProcess>> launch(
      const std::vector<std::string>& arguments) {
    return root_.services().processes.launchSatisfying(kProgram, arguments, requirement_, {});
  }

  quiltest::ScratchRoot root_;
  const std::string signed_ = hostFileText(IPC_SIGNED_PROBE);
  // Parsed when the fixture is constructed, before SetUp() runs.
  platform::CodeRequirement requirement_ = platform::CodeRequirement::parse(kRequirement).value();
};

// Every case leaves something at the path that is not to be run, and each has to fail in the same
// way: the code Refused, with the Mac path both in the error and in its text.
TEST_F(SignedLaunchTest, ProgramsThatAreNotWhatTheRequirementAsksForAreNotRun) {
  const std::string folder = fs::path(kProgram).parent_path().string();
  const struct Case {
    const char* what;
    std::function<void()> lay;
  } cases[] = {
      {"signed with another identifier", [&] { install(hostFileText(IPC_OTHER_SIGNED_PROBE)); }},
      {"edited after signing",
       [&] {
         std::string edited = signed_;
         // Changes one letter and keeps the length, so only the content differs from what was
         // signed. The probe has to contain this text: find() would otherwise answer npos, which
         // is no valid index.
         edited[edited.find("GCC: (")] = 'g';
         install(edited);
       }},
      {"a second link to a signed program",
       [&] {
         // The bytes are signed correctly and would satisfy the requirement. The refusal is for
         // the second name, through which the same file could be reached.
         install(signed_, "/Library/Signed");
         fs::create_hard_link(root_.host("/Library/Signed"), root_.host(kProgram));
       }},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(root_.host(kProgram).c_str(), 0755), 0); }},
      {"a folder", [&] { root_.makeFolder(kProgram); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both places are cleared each time, since the cases leave a file, a hard link, a pipe or a
    // folder at the same path.
    fs::remove_all(root_.host(folder));
    fs::remove_all(root_.host("/Library/Signed"));
    root_.makeFolder(folder);
    c.lay();
    const auto child = launch({"exit", "0"});
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(child.error().code(), ErrorCode::Refused);
    EXPECT_EQ(child.error().path(), kProgram);
    EXPECT_NE(child.error().localizedDescription().find(kProgram), std::string::npos)
        << child.error().localizedDescription();
  }

  // A path with nothing at it is NotFound and not Refused, so a caller can tell an absent program
  // from a rejected one.
  const auto missing =
      root_.services().processes.launchSatisfying("/Library/Missing", {}, requirement_, {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code(), ErrorCode::NotFound);
}

// A program larger than any the maker ships is refused from its size,
// before a byte of it is copied.
TEST_F(SignedLaunchTest, ASparseGiantIsRefusedUnread) {
  install("");
  // Growing an empty file leaves a hole instead of written data, so the giant takes up hardly any
  // disk space. One byte over the limit is already too much.
  fs::resize_file(root_.host(kProgram), platform::kMaximumProgramSize + 1);
  // Opening with `in` as well as `out` keeps the file's length, where `out` alone would cut it to
  // zero. `ate` puts the signed bytes after the hole.
  std::ofstream(root_.host(kProgram), std::ios::in | std::ios::out | std::ios::binary | std::ios::ate)
      << signed_;
  const auto child = launch({"exit", "0"});
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error().code(), ErrorCode::Refused);
  // A bad signature is Refused as well, so the text is what shows that the size was the reason.
  EXPECT_NE(child.error().localizedDescription().find("larger than any the maker ships"),
            std::string::npos)
      << child.error().localizedDescription();
}

// What runs is the judged copy, not the file: a program that runs from its
// file could not be written to meanwhile.
TEST_F(SignedLaunchTest, TheFileCanBeRewrittenWhileTheJudgedCopyRuns) {
  install(signed_);
  auto child = launch({"sleep"});
  ASSERT_TRUE(child.ok()) << child.error().localizedDescription();
  // The temporary stream is closed at the end of this statement, so the new bytes are in the file
  // before they are read back.
  std::ofstream(root_.host(kProgram), std::ios::binary | std::ios::trunc) << "replaced";
  EXPECT_EQ(root_.readFile(kProgram), "replaced");
  // poll() answers a result holding an optional, and an empty optional means that the child is
  // still running after its file was replaced.
  EXPECT_FALSE((*child)->poll()->has_value());
  ASSERT_TRUE((*child)->kill().ok());
  // The program was told to sleep, so the kill has to be what ended it; a normal exit here would
  // mean that it had stopped on its own.
  EXPECT_EQ((*child)->wait()->reason, TerminationReason::UncaughtSignal);
}

}  // namespace
