// What every implementation of message ports (platform/message_port.h)
// does: a message arrives whole, once, on the port's loop, and names its
// sender as the system sees it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_port.h"
#include "platform/platform.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

using namespace std::chrono_literals;
using platform::ErrorCode;
using platform::RunLoop;

// Every test's SetUp takes this same name, and a live port keeps its name, so a port must be gone
// before the next test starts.
constexpr const char* kPortName = "com.example.ContractPort";
constexpr platform::SendTimeouts kTimeouts{5s, 5s};

// runUntil takes a point in time, not a length; this turns one into the other on the loop's own
// clock.
RunLoop::TimePoint in(RunLoop::Duration duration) { return RunLoop::Clock::now() + duration; }

// The loop a sending thread turns while its message is checked: a thread's
// own, apart from the port's.
RunLoop& senderLoop() {
  // Made at a thread's first call and destroyed when the thread ends. sendAndReceive starts a new
  // thread for each message, so each of its sends has a fresh loop.
  thread_local const std::unique_ptr<RunLoop> loop = platform::makeRunLoop();
  return *loop;
}

// Owns copies of what the callback was given by reference, so it can be examined after the
// callback has returned.
struct Received {
  std::int32_t messageId;
  std::optional<std::string> data;
  platform::MessageSender sender;
};

class MessagePortContractTest : public ContractTest {
 protected:
  void SetUp() override {
    // The callback runs on loop_, on the test's thread, so received_ needs no lock. It records
    // first and then stops the loop, which ends the wait in sendAndReceive.
    auto port = ports().createLocal(
        kPortName,
        [this](std::int32_t id, const std::optional<std::string>& data,
               const platform::MessageSender& sender) {
          received_.push_back({id, data, sender});
          loop_->stop();
        },
        *loop_);
    // A fatal failure in SetUp keeps the test body from running, so the tests may use port_
    // without checking it.
    ASSERT_TRUE(port.ok()) << port.error().localizedDescription();
    port_ = std::move(port).value();
  }

  // Sends from another thread (the port needs this thread's loop to take
  // it) and runs the loop until the message is in.
  platform::Status sendAndReceive(std::int32_t id, const std::string& data,
                                  const char* port = kPortName) {
    platform::Status sent = platform::Status::success();
    std::thread sender([&] { sent = ports().send(port, id, data, kTimeouts, senderLoop()); });
    // Ends when the callback stops the loop, or after 10 s when nothing arrives; that covers both
    // 5 s send timeouts.
    loop_->runUntil(in(10s));
    // The thread writes `sent` and uses the arguments by reference. Joining before the return
    // keeps them alive for it and makes its result visible here.
    sender.join();
    return sent;
  }

  platform::MessagePorts& ports() const { return services().messagePorts; }

  // Declared before port_ so that it is destroyed after it: the port was made on this loop.
  std::unique_ptr<RunLoop> loop_ = platform::makeRunLoop();
  std::unique_ptr<platform::LocalMessagePort> port_;
  std::vector<Received> received_;
};

TEST_P(MessagePortContractTest, AMessageNamesItsSenderAsTheSystemSeesIt) {
  // Commas, semicolons and an empty field must come through untouched; the port gives the payload
  // no meaning.
  auto sent = sendAndReceive(100, "/Applications/A.app,/Applications/B.app;;/T.app");
  ASSERT_TRUE(sent.ok()) << sent.error().localizedDescription();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].messageId, 100);
  EXPECT_EQ(received_[0].data, "/Applications/A.app,/Applications/B.app;;/T.app");
  // The sending thread belongs to this process, and nothing handed to send() states a pid or user,
  // so the system has to supply both.
  EXPECT_EQ(received_[0].sender.processId, ::getpid());
  EXPECT_EQ(received_[0].sender.userId, ::getuid());
}

TEST_P(MessagePortContractTest, MessageIdsArriveAsSent) {
  for (std::int32_t id : {99, 0, -1, INT32_MAX, INT32_MIN}) {
    // Cleared so that the count of one below speaks for this round alone.
    received_.clear();
    ASSERT_TRUE(sendAndReceive(id, "x").ok());
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].messageId, id);
  }
}

TEST_P(MessagePortContractTest, PayloadsArriveIntact) {
  // The explicit length matters: built from the literal alone, the string would end at the NUL and
  // hold just "a".
  const std::string withNul("a\0b", 3);
  const std::string large(512 * 1024, 'z');
  for (const std::string& payload : {std::string("x"), withNul, large}) {
    received_.clear();
    ASSERT_TRUE(sendAndReceive(100, payload).ok());
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].data, payload);
  }
}

// An empty string is sent but no value is received, so a receiver cannot tell an empty payload
// from an absent one.
TEST_P(MessagePortContractTest, EmptyPayloadArrivesAsNoData) {
  ASSERT_TRUE(sendAndReceive(100, "").ok());
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_FALSE(received_[0].data.has_value());
}

TEST_P(MessagePortContractTest, NameOfALivePortIsTaken) {
  // The port from SetUp still holds the name, so even the same process on the same loop is
  // refused.
  auto second = ports().createLocal(
      kPortName, [](auto, const auto&, const auto&) {}, *loop_);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code(), ErrorCode::AlreadyExists);
}

TEST_P(MessagePortContractTest, SendingToAPortNobodyMadeIsNotFound) {
  auto sent = ports().send("com.example.Missing", 100, "x", kTimeouts, senderLoop());
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().code(), ErrorCode::NotFound);
  // The error has to name the port that was looked for.
  EXPECT_NE(sent.error().localizedDescription().find("com.example.Missing"), std::string::npos);
}

TEST_P(MessagePortContractTest, CallbackMayDestroyThePort) {
  // Lets the fixture's port go, leaving the self-destroying one as the port on loop_.
  port_.reset();
  std::unique_ptr<platform::LocalMessagePort> port;
  int calls = 0;
  auto created = ports().createLocal(
      "com.example.SelfDestroying",
      [&](std::int32_t, const auto&, const auto&) {
        ++calls;
        // The callback goes on to use its captures after this, so an implementation must keep the
        // callback alive until it returns, even though its port is gone. The sender still has to
        // get a success.
        port.reset();
        loop_->stop();
      },
      *loop_);
  ASSERT_TRUE(created.ok());
  port = std::move(created).value();
  EXPECT_TRUE(sendAndReceive(1, "x", "com.example.SelfDestroying").ok());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(port, nullptr);
}

TEST_P(MessagePortContractTest, SendTimesOutWhenThePortDoesNotRead) {
  // The port's loop never runs, so a message larger than the system buffers
  // cannot be taken.
  auto sent =
      ports().send(kPortName, 100, std::string(1024 * 1024, 'x'), {200ms, 200ms}, senderLoop());
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().code(), ErrorCode::Timeout);
}

QUIL_CONTRACT_SUITE(MessagePortContractTest);

}  // namespace
}  // namespace quiltest
