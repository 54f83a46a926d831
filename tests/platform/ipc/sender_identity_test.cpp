// Who sent a message, as the port establishes it: real programs, signed and
// unsigned, started inside the machine root, senders that try to pass for a
// signed program by exec'ing it after they sent, and the signed program made
// to run other code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/code_signing.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/message_port.h"
#include "platform/path.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "simulator/codesign/trust_store.h"
#include "tests/platform/ipc/port_crowd.h"
#include "tests/support/scratch_root.h"

namespace {

using namespace std::chrono_literals;
using platform::RunLoop;

constexpr const char* kPortName = "com.example.IdentityPort";
// The port's path inside the machine root. Modes that are handed a path instead of the port's name
// get it through root_.host().
const std::string kPortPath = platform::path::appendingComponent(
    platform::hosted::conventions::kMessagePortsFolder, kPortName);
constexpr const char* kSignedBundle = "/Applications/Signed Sender.app";
constexpr const char* kSigned = "/Applications/Signed Sender.app/Contents/MacOS/Signed Sender";
constexpr const char* kUnsigned = "/usr/local/bin/unsigned-sender";
// Identifier, anchor and leaf name are joined by `and`, so a sender that fails any one of them
// does not satisfy it.
constexpr const char* kSignedRequirement =
    "identifier \"com.example.SignedSender\" and anchor apple generic and "
    "certificate leaf[subject.CN] = \"QuilCleaner Test Sender\"";

// A file that cannot be opened gives an empty string, not an error.
std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The port and its loop run on the test's own thread, so messages are handled only while
// runUntil() runs. Tests use that to decide when a sender is judged: they start it first, arrange
// its state, and serve the port afterwards.
class SenderIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The anchor goes into this root's trust store before any message is judged; the tests that
    // expect a trusted signature depend on it.
    ASSERT_TRUE(quilsim::trustAnchor(root_.files(), QUIL_TEST_ANCHOR_NAME,
                                     readHostFile(QUIL_TEST_SIGNING_KEY))
                    .ok());
    install(IPC_SIGNED_SENDER, kSigned);
    install(IPC_SENDER, kUnsigned);
    // The handler records the sender and stops the loop, so runUntil() returns at the first
    // message instead of running to its deadline.
    auto port = root_.services().messagePorts.createLocal(
        kPortName,
        [this](std::int32_t, const std::optional<std::string>& data,
               const platform::MessageSender& sender) {
          EXPECT_EQ(data, "request");
          senders_.push_back(sender);
          loop_->stop();
        },
        *loop_);
    ASSERT_TRUE(port.ok()) << port.error().localizedDescription();
    port_ = std::move(port).value();
  }

  void install(const char* built, const char* macPath) {
    std::filesystem::create_directories(std::filesystem::path(root_.host(macPath)).parent_path());
    std::filesystem::copy_file(built, root_.host(macPath));
    // Sets the execute bits whatever mode the built file had, so that the copy can be launched.
    std::filesystem::permissions(root_.host(macPath), std::filesystem::perms(0755));
  }

  // The sender's one message, once it is in.
  std::optional<platform::MessageSender> awaitSender(pid_t child) {
    loop_->runUntil(RunLoop::Clock::now() + 10s);
    // No sender means the ten seconds ran out, and more than one means a message nobody asked for;
    // both count as failure.
    if (senders_.size() != 1) return std::nullopt;
    // The process id has to be right even where the port gives no code identity.
    EXPECT_EQ(senders_[0].processId, child);
    return senders_[0];
  }

  // Starts a sender inside the root, serves the port until its message is
  // in, and answers who the port says sent it.
  std::optional<platform::MessageSender> senderOf(const char* executable,
                                                  std::vector<std::string> arguments,
                                                  const platform::LaunchOptions& options = {}) {
    auto child = root_.services().processes.launch(executable, arguments, options);
    EXPECT_TRUE(child.ok()) << child.error().localizedDescription();
    // The EXPECT above records a failure but goes on, so this return keeps the null result from
    // being dereferenced.
    if (!child) return std::nullopt;
    auto sender = awaitSender((*child)->processId());
    // Waited for only after the loop has run: this thread serves the port, so waiting first would
    // leave the message lying.
    auto termination = (*child)->wait();
    EXPECT_TRUE(termination.ok() && termination->status == 0);
    return sender;
  }

  // The racing sender: sends, then becomes the signed program. The port is
  // served only once the exec has happened, so it judges the signed image.
  std::optional<platform::MessageSender> senderThatExecs(const char* mode) {
    // /proc shows the executable's path with links resolved, so the comparison below needs the
    // canonical form.
    const std::string signedHost = std::filesystem::canonical(root_.host(kSigned));
    auto child = root_.services().processes.launch(
        kUnsigned, {mode, root_.host(kPortPath), "100", "request", signedHost, "sleep"});
    EXPECT_TRUE(child.ok());
    if (!child) return std::nullopt;
    const std::string exe = "/proc/" + std::to_string((*child)->processId()) + "/exe";
    bool execed = false;
    // Looks up to 500 times, 10 ms apart, so for about five seconds. A link that cannot be read
    // gives an empty path, which is not equal to `signedHost`, and the loop tries again.
    for (int attempt = 0; attempt < 500 && !execed; ++attempt) {
      std::error_code error;
      execed = std::filesystem::read_symlink(exe, error) == signedHost;
      if (!execed) usleep(10000);
    }
    EXPECT_TRUE(execed) << "the sender never became the signed program";
    // Only now is the message taken, when the process id already leads to the signed image. The
    // signed program was started with `sleep`, so it is killed afterwards, and its exit status
    // says nothing about the test.
    auto sender = awaitSender((*child)->processId());
    ::kill((*child)->processId(), SIGKILL);
    (void)(*child)->wait();
    return sender;
  }

  static bool satisfiesSignedRequirement(const platform::MessageSender& sender) {
    auto requirement = platform::CodeRequirement::parse(kSignedRequirement);
    EXPECT_TRUE(requirement.ok());
    // The order matters: `sender.code` and `requirement` are tested before they are dereferenced,
    // so a sender without an identity answers false.
    return sender.code && requirement && requirement->isSatisfiedBy(*sender.code);
  }

  quiltest::ScratchRoot root_;
  // Declared before `port_` because members are destroyed in reverse order: the port, which was
  // created on this loop, has to go first.
  std::unique_ptr<RunLoop> loop_ = platform::makeRunLoop();
  std::unique_ptr<platform::LocalMessagePort> port_;
  std::vector<platform::MessageSender> senders_;
};

TEST_F(SenderIdentityTest, SignedSenderIsIdentifiedFromItsImage) {
  auto sender = senderOf(kSigned, {"send", kPortName, "100", "request"});
  ASSERT_TRUE(sender.has_value());
  ASSERT_TRUE(sender->code.has_value());
  EXPECT_TRUE(sender->code->anchorTrusted);
  EXPECT_EQ(sender->code->signingIdentifier, "com.example.SignedSender");
  EXPECT_EQ(sender->code->leafSubjectCommonName, "QuilCleaner Test Sender");
  // Both paths are the Mac's, not the host's, and the bundle is the executable's path cut after
  // `.app`.
  EXPECT_EQ(sender->code->executablePath, kSigned);
  EXPECT_EQ(sender->code->bundlePath, kSignedBundle);
  EXPECT_EQ(sender->userId, ::getuid());
  EXPECT_TRUE(satisfiesSignedRequirement(*sender));
}

TEST_F(SenderIdentityTest, UnsignedSenderIsNotTrusted) {
  auto sender = senderOf(kUnsigned, {"send", kPortName, "100", "request"});
  ASSERT_TRUE(sender.has_value());
  // An unsigned sender may come with no code at all, or with code that has an empty identifier and
  // no trusted anchor. The test allows either, as the requirement fails for both.
  if (sender->code) {
    EXPECT_FALSE(sender->code->anchorTrusted);
    EXPECT_EQ(sender->code->signingIdentifier, "");
    EXPECT_EQ(sender->code->executablePath, kUnsigned);
  }
  EXPECT_FALSE(satisfiesSignedRequirement(*sender));
}

// The message itself is delivered, and its process id is right. Only the code is withheld, because
// the image found when the port is served is not the one that sent.
TEST_F(SenderIdentityTest, SenderThatExecsASignedProgramAfterSendingHasNoIdentity) {
  auto sender = senderThatExecs("send-then-exec");
  ASSERT_TRUE(sender.has_value());
  EXPECT_FALSE(sender->code.has_value());
}

// Differs from the test before in that the connection is still open when the port judges it. An
// open connection therefore must not count as proof that the sender is still the same program.
TEST_F(SenderIdentityTest, ConnectionKeptOpenAcrossTheExecIsNoIdentity) {
  // The copy without close-on-exec survives into the signed program.
  auto sender = senderThatExecs("send-dup-then-exec");
  ASSERT_TRUE(sender.has_value());
  EXPECT_FALSE(sender->code.has_value());
}

TEST_F(SenderIdentityTest, ConnectionWithoutCloseOnExecIsNoIdentity) {
  // Even from the signed program itself: such a descriptor could have been
  // inherited from whoever wrote the message.
  auto sender = senderOf(kSigned, {"send-leaky", root_.host(kPortPath), "100", "request"});
  ASSERT_TRUE(sender.has_value());
  EXPECT_FALSE(sender->code.has_value());
}

// Other users holding every connection they can get, all the time: the
// signed sender is still served, and soon enough for the helper's request
// window.
struct Crowd {
  const char* name;
  // Each user holds `connectionsEach` connections, so five users with 16 each make 80 in all.
  size_t users;
  size_t connectionsEach;
};

void PrintTo(const Crowd& crowd, std::ostream* out) { *out << crowd.name; }

class CrowdedPortTest : public SenderIdentityTest, public ::testing::WithParamInterface<Crowd> {};

TEST_P(CrowdedPortTest, SignedSenderIsServedWithinTheRequestWindow) {
  if (::geteuid() != 0) GTEST_SKIP() << "crowding the port as other users needs root";
  constexpr auto kRequestWindow = 3s;
  // The other users have to be able to pass through the root folder to reach the port.
  std::filesystem::permissions(root_.hostRoot(), std::filesystem::perms(0755));
  std::vector<uid_t> users;
  // Gives each user an id of its own, counting up from 4321; five users are 4321 to 4325.
  for (size_t i = 0; i < GetParam().users; ++i) users.push_back(static_cast<uid_t>(4321 + i));
  quiltest::PortCrowd crowd(root_.host(kPortPath), users, GetParam().connectionsEach);
  ASSERT_TRUE(crowd.awaitStarted(5s));
  loop_->runUntil(RunLoop::Clock::now() + 300ms);  // the port takes the crowd in

  // Taken before the launch, so the time the sender needs to start counts against the window as
  // well.
  const auto start = RunLoop::Clock::now();
  auto sender = senderOf(kSigned, {"send", kPortName, "100", "request"});
  EXPECT_LT(RunLoop::Clock::now() - start, kRequestWindow);
  ASSERT_TRUE(sender.has_value());
  // The test got past its skip, so it runs as root, and the sender was launched without another
  // user id.
  EXPECT_EQ(sender->userId, 0u);
  EXPECT_TRUE(satisfiesSignedRequirement(*sender));
}

INSTANTIATE_TEST_SUITE_P(Crowds, CrowdedPortTest,
                         ::testing::Values(Crowd{"SixteenFromOneUser", 1, 16},
                                           Crowd{"HundredFromOneUser", 1, 100},
                                           Crowd{"SixteenEachFromFiveUsers", 5, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// The signed sender, made to carry code that is neither its own nor the
// system's, or given a loader variable, next to the same sender given
// harmless ones.
enum class Given { BuiltLibrary, LibraryCopyInUserFolder, EmptyUserFolder, SystemLibrary, One };

struct LoadedCodeCase {
  const char* name;
  // Set to what is `given`; null: what is given is dlopen()ed before sending.
  const char* variable;
  // Picks the value hostPathOf() answers, which becomes either the variable's value or the
  // argument to dlopen().
  Given given;
  bool identified;
};

void PrintTo(const LoadedCodeCase& loaded, std::ostream* out) { *out << loaded.name; }

class LoadedCodeTest : public SenderIdentityTest,
                       public ::testing::WithParamInterface<LoadedCodeCase> {
 protected:
  // Not every answer is a path: SystemLibrary gives a bare library name and One gives the text
  // `1`.
  std::string hostPathOf(Given given) {
    constexpr const char* kUserFolder = "/Users/Shared";
    root_.makeFolder(kUserFolder);
    // World-writable with the sticky bit, so any user could put a library here.
    std::filesystem::permissions(root_.host(kUserFolder), std::filesystem::perms(01777));
    switch (given) {
      case Given::BuiltLibrary:
        return IPC_HARMLESS_LIBRARY;
      case Given::LibraryCopyInUserFolder: {
        // The same library as BuiltLibrary, but inside the machine root and in a folder that
        // others may write to.
        const std::string copy = root_.host("/Users/Shared/harmless.so");
        std::filesystem::copy_file(IPC_HARMLESS_LIBRARY, copy);
        return copy;
      }
      case Given::EmptyUserFolder:
        return root_.host(kUserFolder);
      case Given::SystemLibrary:
        return "libresolv.so.2";  // found by the loader's own search
      case Given::One:
        return "1";
    }
    // The switch returns for every enumerator; this covers a value outside them.
    return {};
  }
};

// With a variable the sender runs plain `send` and the environment does the loading. Without one,
// the library goes in as an argument, as in {dlopen-send, libresolv.so.2, port name, 100,
// request}.
TEST_P(LoadedCodeTest, OnlyTheSignedImageAndSystemLibrariesGiveAnIdentity) {
  const LoadedCodeCase& loaded = GetParam();
  const std::string given = hostPathOf(loaded.given);
  std::vector<std::string> arguments = {kPortName, "100", "request"};
  platform::LaunchOptions options;
  if (loaded.variable) {
    arguments.insert(arguments.begin(), "send");
    // An address-sanitized sender would otherwise refuse to start with
    // another library ahead of its runtime.
    options.environment = {{loaded.variable, given}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  } else {
    arguments.insert(arguments.begin(), {"dlopen-send", given});
  }
  auto sender = senderOf(kSigned, arguments, options);
  // The message has to arrive in every case, whatever was loaded; only the identity may be
  // missing.
  ASSERT_TRUE(sender.has_value());
  EXPECT_EQ(sender->code.has_value(), loaded.identified);
  if (loaded.identified) {
    EXPECT_TRUE(satisfiesSignedRequirement(*sender));
  }
}

// The two search variables point to an empty folder, so no foreign library comes from there, and
// the identity is still refused: the variable alone is enough. LD_BIND_NOW changes when symbols
// are bound, not which code is loaded, so that sender keeps its identity.
INSTANTIATE_TEST_SUITE_P(
    Loads, LoadedCodeTest,
    ::testing::Values(
        LoadedCodeCase{"Preloaded", "LD_PRELOAD", Given::BuiltLibrary, false},
        LoadedCodeCase{"Audited", "LD_AUDIT", Given::BuiltLibrary, false},
        LoadedCodeCase{"LibrarySearchRedirected", "LD_LIBRARY_PATH", Given::EmptyUserFolder, false},
        LoadedCodeCase{"ConverterSearchRedirected", "GCONV_PATH", Given::EmptyUserFolder, false},
        LoadedCodeCase{"UnsignedLibraryFromAUserFolder", nullptr, Given::LibraryCopyInUserFolder,
                       false},
        LoadedCodeCase{"BindingEagerly", "LD_BIND_NOW", Given::One, true},
        LoadedCodeCase{"SystemLibrary", nullptr, Given::SystemLibrary, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Started as its tracer's child: PTRACE_TRACEME, then the signed program.
TEST_F(SenderIdentityTest, TracedSignedSenderHasNoIdentity) {
  // Differs from the 127 used when execve() fails, so that only a refused ptrace skips the test
  // and a failed start still fails it.
  constexpr int kTracingRefused = 126;
  std::string program = root_.host(kSigned);
  std::vector<std::string> argumentText = {program, "send", kPortName, "100", "request"};
  // This sender is not started by the process service, so the test has to hand it the machine root
  // itself.
  std::vector<std::string> environmentText = {"QUIL_SYSROOT=" + root_.hostRoot(),
                                              "PATH=/usr/bin:/bin"};
  // execve() takes arrays of pointers ending in null. They point into the strings above, which
  // must not change from here on. All of it is built before the fork, leaving the child only
  // system calls to make.
  std::vector<char*> arguments, environment;
  for (auto& text : argumentText) arguments.push_back(text.data());
  for (auto& text : environmentText) environment.push_back(text.data());
  arguments.push_back(nullptr);
  environment.push_back(nullptr);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // After PTRACE_TRACEME a successful execve() stops the child with SIGTRAP before the new
    // program runs. The parent waits for that stop below.
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kTracingRefused);
    ::execve(program.c_str(), arguments.data(), environment.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kTracingRefused)
    GTEST_SKIP() << "ptrace is not permitted here";
  ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP) << "no stop at the exec";
  // The signal argument is null, so the SIGTRAP is not passed on. The child runs on and sends its
  // message while still being traced.
  ASSERT_EQ(::ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);

  auto sender = awaitSender(child);
  ::kill(child, SIGKILL);
  // waitpid() also reports stops of a traced child, so one call need not be the last. The loop
  // goes on until the child has exited or been killed, or waitpid() fails.
  while (::waitpid(child, &status, 0) == child && !WIFEXITED(status) && !WIFSIGNALED(status)) {
  }
  ASSERT_TRUE(sender.has_value());
  EXPECT_FALSE(sender->code.has_value());
}

// Whether the sender's user could have written the message into its
// memory: open for a process of a user that did not close it, never for
// one that did, nor for root's.
struct MemoryCase {
  const char* name;
  const char* mode;
  bool asAnotherUser;
  // The expected `memoryOpenToItsUser`, not something the sender is told; the mode and the user
  // are what bring it about.
  bool open;
};

void PrintTo(const MemoryCase& memory, std::ostream* out) { *out << memory.name; }

class SenderMemoryTest : public SenderIdentityTest,
                         public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(SenderMemoryTest, IsOpenToItsUserUnlessClosedOrRoots) {
  if (::geteuid() != 0) GTEST_SKIP() << "sending as another user needs root";
  constexpr std::uint32_t kSomeone = 4321;
  // A sender running as another user must be able to get through the root folder to its program
  // and the port.
  std::filesystem::permissions(root_.hostRoot(), std::filesystem::perms(0755));
  platform::LaunchOptions options;
  // Sets user and group together. Left alone, the options start the sender as root, like the test
  // itself.
  if (GetParam().asAnotherUser) options.userId = options.groupId = kSomeone;
  auto sender = senderOf(kUnsigned, {GetParam().mode, kPortName, "100", "request"}, options);
  ASSERT_TRUE(sender.has_value());
  EXPECT_EQ(sender->userId, GetParam().asAnotherUser ? kSomeone : 0u);
  EXPECT_EQ(sender->memoryOpenToItsUser, GetParam().open);
}

// The first two cases differ only in the mode, so the result must come from what the process did
// about its own memory. The first and the last differ only in the user.
INSTANTIATE_TEST_SUITE_P(
    Senders, SenderMemoryTest,
    ::testing::Values(MemoryCase{"AUsersProcess", "send", true, true},
                      MemoryCase{"AUsersProcessThatClosedIt", "send-protected", true, false},
                      MemoryCase{"RootsProcess", "send", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
