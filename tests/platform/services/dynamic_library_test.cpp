// Loading libraries on the simulated Mac beyond the contract
// (tests/platform/contract/code_contract_test.cpp): what a user can lay at
// the path, and the judged copy.
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "simulator/codesign/trust_store.h"
#include "tests/support/scratch_root.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLibrary =
    "/Applications/QuilCleanerTool.app/Contents/Frameworks/KorvathDPL.dylib";
// All three clauses have to hold at once: the identifier, the anchor and the common name of the
// signing certificate. A library signed correctly under another identifier therefore still fails.
constexpr const char* kDeploymentLibraryRequirement =
    "identifier \"com.korvath.KorvathDPL\" and anchor apple generic and "
    "certificate leaf[subject.CN] = \"Developer ID Application: Korvath Inc. (T7Q4W2X9KP)\"";

// The raw bytes of a file on the host, with no newline translation. A file that cannot be opened
// gives an empty string.
std::string hostFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DynamicLibraryTest : public ::testing::Test {
 protected:
  // Runs before each test, since each has a fresh scratch root that needs the anchor its signed
  // libraries are judged by.
  void SetUp() override {
    const auto trusted = quilsim::trustAnchor(root_.files(), QUIL_TEST_ANCHOR_NAME,
                                              hostFileText(QUIL_TEST_SIGNING_KEY));
    ASSERT_TRUE(trusted.ok()) << trusted.error().localizedDescription();
  }

  // `hostLibrary` is a path on the host and `macPath` one inside the scratch machine; the bytes
  // are copied, signature included.
  void install(const std::string& hostLibrary, std::string_view macPath = kLibrary) {
    root_.writeFile(macPath, hostFileText(hostLibrary));
  }

  Result<std::unique_ptr<DynamicLibrary>> open(std::string_view macPath = kLibrary) {
    return root_.services().dynamicLibraries.openSatisfying(macPath, requirement_);
  }

  // What the loaded library's entry point answers; 0 when it cannot be called.
  static int answerOf(DynamicLibrary& library) {
    auto answer = library.function<int()>("quil_fixture_answer");
    EXPECT_TRUE(answer.ok()) << answer.error().localizedDescription();
    return answer.ok() ? (*answer)() : 0;
  }

  quiltest::ScratchRoot root_;
  // `value()` ends the program if the text does not parse, so no test runs with a requirement that
  // was never understood.
  CodeRequirement requirement_ = CodeRequirement::parse(kDeploymentLibraryRequirement).value();
};

TEST_F(DynamicLibraryTest, LibrariesThatAreNotWhatTheRequirementAsksForAreRefused) {
  const std::string signedBytes = hostFileText(QUIL_LIBRARY_SIGNED);
  const struct Case {
    const char* what;
    std::function<void()> lay;
  } cases[] = {
      {"signed with another identifier", [&] { install(QUIL_LIBRARY_OTHER_IDENTIFIER); }},
      {"edited after signing",
       [&] {
         std::string edited = signedBytes;
         edited[edited.find("GCC: (")] = 'g';
         root_.writeFile(kLibrary, edited);
       }},
      {"a second link to a signed library",
       [&] {
         install(QUIL_LIBRARY_SIGNED, "/Library/Signed.dylib");
         root_.makeFolder(fs::path(kLibrary).parent_path().string());
         fs::create_hard_link(root_.host("/Library/Signed.dylib"), root_.host(kLibrary));
       }},
      {"a named pipe",
       [&] {
         root_.makeFolder(fs::path(kLibrary).parent_path().string());
         ASSERT_EQ(::mkfifo(root_.host(kLibrary).c_str(), 0644), 0);
       }},
      {"a folder", [&] { root_.makeFolder(kLibrary); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_.host("/Applications"));
    fs::remove_all(root_.host("/Library/Signed.dylib"));
    c.lay();
    const auto library = open();
    ASSERT_FALSE(library.ok());
    EXPECT_EQ(library.error().code(), ErrorCode::Refused);
    EXPECT_EQ(library.error().path(), kLibrary);
    EXPECT_NE(library.error().localizedDescription().find(kLibrary), std::string::npos)
        << library.error().localizedDescription();
  }
}

TEST_F(DynamicLibraryTest, ASparseGiantIsRefusedUnread) {
  install(QUIL_LIBRARY_SIGNED);
  fs::resize_file(root_.host(kLibrary), platform::kMaximumLibrarySize + 1);
  const auto library = open();
  ASSERT_FALSE(library.ok());
  EXPECT_EQ(library.error().code(), ErrorCode::Refused);
  EXPECT_NE(library.error().localizedDescription().find("larger than any the maker ships"),
            std::string::npos)
      << library.error().localizedDescription();
}

// The loader is handed the bytes that were judged, not the file: a change
// made to the file afterwards never reaches the code that runs.
TEST_F(DynamicLibraryTest, WritingTheFileAfterItWasOpenedChangesNothingThatRuns) {
  install(QUIL_LIBRARY_SIGNED);
  auto library = open();
  ASSERT_TRUE(library.ok()) << library.error().localizedDescription();
  {
    // Opening for both reading and writing keeps the file and does not truncate it, so the same
    // file is overwritten from its start. The block ends to flush and close it before the
    // comparison.
    std::fstream file(root_.host(kLibrary), std::ios::in | std::ios::out | std::ios::binary);
    file << hostFileText(QUIL_LIBRARY_SIGNED_SECOND);
  }
  ASSERT_EQ(hostFileText(root_.host(kLibrary)), hostFileText(QUIL_LIBRARY_SIGNED_SECOND));
  // Still 2, the first build's answer, although the file now holds the build that answers 3.
  EXPECT_EQ(answerOf(**library), 2);
}

TEST_F(DynamicLibraryTest, TwoLibrariesOpenAtOnceAndOneAfterAnotherAreEachTheirOwn) {
  install(QUIL_LIBRARY_SIGNED, "/Library/First.dylib");
  install(QUIL_LIBRARY_SIGNED_SECOND, "/Library/Second.dylib");
  {
    // Both libraries export the same function name, so each handle has to resolve it in its own
    // image. The block closes both before they are opened again.
    auto first = open("/Library/First.dylib");
    auto second = open("/Library/Second.dylib");
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(answerOf(**first), 2);
    EXPECT_EQ(answerOf(**second), 3);
  }
  // The handle goes away at the end of each round, so the second library is loaded after the first
  // was closed and must not get its answer.
  for (const auto& [path, answer] :
       {std::pair{"/Library/First.dylib", 2}, std::pair{"/Library/Second.dylib", 3}}) {
    auto library = open(path);
    ASSERT_TRUE(library.ok()) << library.error().localizedDescription();
    EXPECT_EQ(answerOf(**library), answer) << path;
  }
}

}  // namespace
}  // namespace platform
