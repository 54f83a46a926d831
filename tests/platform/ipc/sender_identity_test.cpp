// Who sent a message, as the port establishes it: real programs, signed and
// unsigned, started inside the machine root, and senders that try to pass
// for a signed program by exec'ing it after they sent.
#include <gtest/gtest.h>
#include <signal.h>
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
#include "platform/process.h"
#include "simulator/codesign/trust_store.h"
#include "tests/support/scratch_root.h"

namespace {

using namespace std::chrono_literals;
using platform::RunLoop;

constexpr const char* kPortName = "com.example.IdentityPort";
const std::string kPortPath = platform::path::appendingComponent(
    platform::hosted::conventions::kMessagePortsFolder, kPortName);
constexpr const char* kSignedBundle = "/Applications/Signed Sender.app";
constexpr const char* kSigned = "/Applications/Signed Sender.app/Contents/MacOS/Signed Sender";
constexpr const char* kUnsigned = "/usr/local/bin/unsigned-sender";
constexpr const char* kSignedRequirement =
    "identifier \"com.example.SignedSender\" and anchor apple generic and "
    "certificate leaf[subject.CN] = \"QuilCleaner Test Sender\"";

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SenderIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(quilsim::trustAnchor(root_.files(), QUIL_TEST_ANCHOR_NAME,
                                     readHostFile(QUIL_TEST_SIGNING_KEY))
                    .ok());
    install(IPC_SIGNED_SENDER, kSigned);
    install(IPC_SENDER, kUnsigned);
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
    std::filesystem::permissions(root_.host(macPath), std::filesystem::perms(0755));
  }

  // Starts a sender inside the root, serves the port until its message is
  // in, and answers who the port says sent it.
  std::optional<platform::MessageSender> senderOf(const char* executable,
                                                  std::vector<std::string> arguments) {
    auto child = root_.services().processes.launch(executable, arguments);
    EXPECT_TRUE(child.ok()) << child.error().localizedDescription();
    if (!child) return std::nullopt;
    loop_->runUntil(RunLoop::Clock::now() + 10s);
    auto termination = (*child)->wait();
    EXPECT_TRUE(termination.ok() && termination->status == 0);
    if (senders_.size() != 1) return std::nullopt;
    EXPECT_EQ(senders_[0].processId, (*child)->processId());
    return senders_[0];
  }

  // The racing sender: sends, then becomes the signed program. The port is
  // served only once the exec has happened, so it judges the signed image.
  std::optional<platform::MessageSender> senderThatExecs(const char* mode) {
    const std::string signedHost = std::filesystem::canonical(root_.host(kSigned));
    auto child = root_.services().processes.launch(
        kUnsigned, {mode, root_.host(kPortPath), "100", "request", signedHost, "sleep"});
    EXPECT_TRUE(child.ok());
    if (!child) return std::nullopt;
    const std::string exe = "/proc/" + std::to_string((*child)->processId()) + "/exe";
    bool execed = false;
    for (int attempt = 0; attempt < 500 && !execed; ++attempt) {
      std::error_code error;
      execed = std::filesystem::read_symlink(exe, error) == signedHost;
      if (!execed) usleep(10000);
    }
    EXPECT_TRUE(execed) << "the sender never became the signed program";
    loop_->runUntil(RunLoop::Clock::now() + 10s);
    ::kill((*child)->processId(), SIGKILL);
    (void)(*child)->wait();
    if (senders_.size() != 1) return std::nullopt;
    EXPECT_EQ(senders_[0].processId, (*child)->processId());
    return senders_[0];
  }

  static bool satisfiesSignedRequirement(const platform::MessageSender& sender) {
    auto requirement = platform::CodeRequirement::parse(kSignedRequirement);
    EXPECT_TRUE(requirement.ok());
    return sender.code && requirement && requirement->isSatisfiedBy(*sender.code);
  }

  quiltest::ScratchRoot root_;
  std::unique_ptr<RunLoop> loop_ = platform::makePollRunLoop();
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
  EXPECT_EQ(sender->code->executablePath, kSigned);
  EXPECT_EQ(sender->code->bundlePath, kSignedBundle);
  EXPECT_EQ(sender->userId, ::getuid());
  EXPECT_TRUE(satisfiesSignedRequirement(*sender));
}

TEST_F(SenderIdentityTest, UnsignedSenderIsNotTrusted) {
  auto sender = senderOf(kUnsigned, {"send", kPortName, "100", "request"});
  ASSERT_TRUE(sender.has_value());
  if (sender->code) {
    EXPECT_FALSE(sender->code->anchorTrusted);
    EXPECT_EQ(sender->code->signingIdentifier, "");
    EXPECT_EQ(sender->code->executablePath, kUnsigned);
  }
  EXPECT_FALSE(satisfiesSignedRequirement(*sender));
}

TEST_F(SenderIdentityTest, SenderThatExecsASignedProgramAfterSendingHasNoIdentity) {
  auto sender = senderThatExecs("send-then-exec");
  ASSERT_TRUE(sender.has_value());
  EXPECT_FALSE(sender->code.has_value());
}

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

}  // namespace
