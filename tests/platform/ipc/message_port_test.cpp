#include "platform/message_port.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/message_port_wire.h"
#include "platform/path.h"
#include "tests/support/scratch_root.h"

namespace {

using namespace std::chrono_literals;
using platform::ErrorCode;
using platform::RunLoop;
using platform::hosted::kMaximumMessagePayload;

constexpr const char* kPortName = "com.example.TestPort";
using platform::hosted::conventions::kMessagePortsFolder;
const std::string kPortPath = platform::path::appendingComponent(kMessagePortsFolder, kPortName);
constexpr platform::SendTimeouts kTimeouts{5s, 5s};

RunLoop::TimePoint in(RunLoop::Duration duration) { return RunLoop::Clock::now() + duration; }

sockaddr_un unixAddress(const std::string& hostPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  EXPECT_LT(hostPath.size(), sizeof address.sun_path);
  std::strncpy(address.sun_path, hostPath.c_str(), sizeof address.sun_path - 1);
  return address;
}

int bindRaw(const std::string& hostPath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = unixAddress(hostPath);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

struct Received {
  std::int32_t messageId;
  std::optional<std::string> data;
  platform::MessageSender sender;
};

// A client that writes raw bytes, the way a foreign program would.
class RawClient {
 public:
  explicit RawClient(const std::string& hostSocketPath) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = unixAddress(hostSocketPath);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }

  bool connected() const { return connected_; }
  void write(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Whether the port has closed its end (without waiting).
  bool closedByPort() const {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, 0) <= 0) return false;
    char byte;
    return ::recv(fd_, &byte, 1, MSG_DONTWAIT) <= 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += static_cast<char>(value);
  return text;
}

class MessagePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = root_.services().messagePorts.createLocal(
        kPortName,
        [this](std::int32_t id, const std::optional<std::string>& data,
               const platform::MessageSender& sender) {
          received_.push_back({id, data, sender});
          loop_->stop();
        },
        *loop_);
    ASSERT_TRUE(port.ok()) << port.error().localizedDescription();
    port_ = std::move(port).value();
  }

  // Sends from another thread (the port needs this thread's loop to take
  // it) and runs the loop until the message is in.
  platform::Status sendAndReceive(std::int32_t id, const std::string& data) {
    platform::Status sent = platform::Status::success();
    std::thread sender(
        [&] { sent = root_.services().messagePorts.send(kPortName, id, data, kTimeouts); });
    loop_->runUntil(in(10s));
    sender.join();
    return sent;
  }

  void runUntilClosed(const RawClient& client, RunLoop::Duration limit) {
    const auto deadline = in(limit);
    while (!client.closedByPort() && RunLoop::Clock::now() < deadline) loop_->runOnce(in(50ms));
  }

  std::string hostSocket() const { return root_.host(kPortPath); }

  quiltest::ScratchRoot root_;
  std::unique_ptr<RunLoop> loop_ = platform::makePollRunLoop();
  std::unique_ptr<platform::LocalMessagePort> port_;
  std::vector<Received> received_;
};

TEST_F(MessagePortTest, DeliversIdPayloadAndTheKernelsViewOfTheSender) {
  auto sent = sendAndReceive(100, "/Applications/A.app,/Applications/B.app;;/T.app");
  ASSERT_TRUE(sent.ok()) << sent.error().localizedDescription();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].messageId, 100);
  EXPECT_EQ(received_[0].data, "/Applications/A.app,/Applications/B.app;;/T.app");
  EXPECT_EQ(received_[0].sender.processId, ::getpid());
  EXPECT_EQ(received_[0].sender.userId, ::getuid());
  // This test program lies outside the machine root: no code identity.
  EXPECT_FALSE(received_[0].sender.code.has_value());
}

TEST_F(MessagePortTest, MessageIdsArriveAsSent) {
  for (std::int32_t id : {99, 0, -1, INT32_MAX, INT32_MIN}) {
    received_.clear();
    ASSERT_TRUE(sendAndReceive(id, "x").ok());
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].messageId, id);
  }
}

TEST_F(MessagePortTest, PayloadsArriveIntact) {
  const std::string withNul("a\0b", 3);
  const std::string largest(kMaximumMessagePayload, 'z');
  for (const std::string& payload : {std::string("x"), withNul, largest}) {
    received_.clear();
    ASSERT_TRUE(sendAndReceive(100, payload).ok());
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].data, payload);
  }
}

TEST_F(MessagePortTest, EmptyPayloadArrivesAsNoData) {
  ASSERT_TRUE(sendAndReceive(100, "").ok());
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_FALSE(received_[0].data.has_value());
}

TEST_F(MessagePortTest, FrameIsBigEndianIdThenLength) {
  RawClient client(hostSocket());
  ASSERT_TRUE(client.connected());
  client.write(bytes({0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x03}) + "abcTRAILING");
  loop_->runUntil(in(5s));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].messageId, 0x01020304);
  EXPECT_EQ(received_[0].data, "abc");
}

TEST_F(MessagePortTest, SenderEncodesBigEndian) {
  // Read what sendMessage writes with a listener of our own.
  port_.reset();
  root_.makeFolder(kMessagePortsFolder);
  int listener = bindRaw(hostSocket());
  ASSERT_EQ(::listen(listener, 1), 0);
  std::string frame;
  std::thread reader([&] {
    int connection = ::accept(listener, nullptr, nullptr);
    char buffer[64];
    ssize_t got;
    while (frame.size() < 10 && (got = ::read(connection, buffer, sizeof buffer)) > 0)
      frame.append(buffer, static_cast<size_t>(got));
    ::close(connection);
  });
  auto sent = root_.services().messagePorts.send(kPortName, 0x0A0B0C0D, "hi", kTimeouts);
  reader.join();
  ::close(listener);
  ASSERT_TRUE(sent.ok()) << sent.error().localizedDescription();
  EXPECT_EQ(frame, bytes({0x0A, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x00, 0x02}) + "hi");
}

TEST_F(MessagePortTest, OversizedLengthIsRefused) {
  for (std::uint32_t length : {kMaximumMessagePayload + 1, 0xFFFFFFFFu}) {
    RawClient client(hostSocket());
    ASSERT_TRUE(client.connected());
    client.write(platform::hosted::encodeMessageHeader({100, length}) + "some");
    runUntilClosed(client, 5s);
    EXPECT_TRUE(client.closedByPort()) << length;
  }
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(root_.services()
                .messagePorts
                .send(kPortName, 100, std::string(kMaximumMessagePayload + 1, 'x'), kTimeouts)
                .error()
                .code(),
            ErrorCode::InvalidArgument);
}

TEST_F(MessagePortTest, SilentClientNeitherBlocksOthersNorStays) {
  RawClient silent(hostSocket());
  ASSERT_TRUE(silent.connected());
  silent.write(bytes({0x00, 0x00, 0x00}));  // part of a header, then nothing

  ASSERT_TRUE(sendAndReceive(100, "served").ok());
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].data, "served");
  EXPECT_FALSE(silent.closedByPort());

  runUntilClosed(silent, platform::hosted::kPortClientTimeout + 3s);
  EXPECT_TRUE(silent.closedByPort());
  EXPECT_EQ(received_.size(), 1u);
}

TEST_F(MessagePortTest, ClientThatHangsUpEarlyDeliversNothing) {
  {
    RawClient client(hostSocket());
    client.write(platform::hosted::encodeMessageHeader({100, 10}) + "short");
  }
  loop_->runUntil(in(200ms));
  EXPECT_TRUE(received_.empty());
}

TEST_F(MessagePortTest, ConnectionsBeyondTheLimitAreClosed) {
  std::vector<std::unique_ptr<RawClient>> clients;
  for (size_t i = 0; i < platform::hosted::kMaximumPortConnections; ++i) {
    clients.push_back(std::make_unique<RawClient>(hostSocket()));
    ASSERT_TRUE(clients.back()->connected());
  }
  loop_->runUntil(in(100ms));
  RawClient oneTooMany(hostSocket());
  ASSERT_TRUE(oneTooMany.connected());
  runUntilClosed(oneTooMany, 5s);
  EXPECT_TRUE(oneTooMany.closedByPort());
  for (const auto& client : clients) EXPECT_FALSE(client->closedByPort());
}

TEST_F(MessagePortTest, SocketIsOpenToEveryoneAndRemovedWithThePort) {
  struct stat status;
  ASSERT_EQ(::lstat(hostSocket().c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0666u);
  port_.reset();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(hostSocket())));
}

TEST_F(MessagePortTest, NameOfALivePortIsTaken) {
  auto second = root_.services().messagePorts.createLocal(
      kPortName, [](auto, const auto&, const auto&) {}, *loop_);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code(), ErrorCode::AlreadyExists);
}

TEST_F(MessagePortTest, CallbackMayDestroyThePort) {
  port_.reset();
  std::unique_ptr<platform::LocalMessagePort> port;
  int calls = 0;
  auto created = root_.services().messagePorts.createLocal(
      "com.example.SelfDestroying",
      [&](std::int32_t, const auto&, const auto&) {
        ++calls;
        port.reset();
        loop_->stop();
      },
      *loop_);
  ASSERT_TRUE(created.ok());
  port = std::move(created).value();
  platform::Status sent = platform::Status::success();
  std::thread sender([&] {
    sent = root_.services().messagePorts.send("com.example.SelfDestroying", 1, "x", kTimeouts);
  });
  loop_->runUntil(in(10s));
  sender.join();
  EXPECT_TRUE(sent.ok());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(port, nullptr);
}

TEST_F(MessagePortTest, SendTimesOutWhenThePortDoesNotRead) {
  // The loop never runs: the connection is never accepted, so a message
  // larger than the socket's buffers cannot be written.
  auto sent = root_.services().messagePorts.send(
      kPortName, 100, std::string(kMaximumMessagePayload, 'x'), {200ms, 200ms});
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().code(), ErrorCode::Timeout);
}

class MessagePortPlaceTest : public ::testing::Test {
 protected:
  // What a port that ended without removing its socket leaves behind.
  void leaveStaleSocket(const char* name) {
    root_.makeFolder(kMessagePortsFolder);
    ::close(bindRaw(root_.host(platform::path::appendingComponent(kMessagePortsFolder, name))));
  }

  quiltest::ScratchRoot root_;
  std::unique_ptr<RunLoop> loop_ = platform::makePollRunLoop();
};

TEST_F(MessagePortPlaceTest, MissingPortIsAnError) {
  // No folder at all, then an empty folder, then a socket nobody listens on.
  auto noFolder = root_.services().messagePorts.send("com.example.Missing", 100, "x", kTimeouts);
  ASSERT_FALSE(noFolder.ok());
  EXPECT_EQ(noFolder.error().code(), ErrorCode::NotFound);
  EXPECT_THAT(noFolder.error().localizedDescription(), ::testing::HasSubstr("com.example.Missing"));

  root_.makeFolder(kMessagePortsFolder);
  auto noSocket = root_.services().messagePorts.send("com.example.Missing", 100, "x", kTimeouts);
  ASSERT_FALSE(noSocket.ok());
  EXPECT_EQ(noSocket.error().code(), ErrorCode::NotFound);

  leaveStaleSocket("com.example.Missing");
  auto refused = root_.services().messagePorts.send("com.example.Missing", 100, "x", kTimeouts);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code(), ErrorCode::NotFound);
}

TEST_F(MessagePortPlaceTest, StaleSocketIsReplaced) {
  leaveStaleSocket("com.example.P");
  int calls = 0;
  auto port = root_.services().messagePorts.createLocal(
      "com.example.P",
      [&](std::int32_t, const auto&, const auto&) {
        ++calls;
        loop_->stop();
      },
      *loop_);
  ASSERT_TRUE(port.ok()) << port.error().localizedDescription();
  std::thread sender([this] {
    EXPECT_TRUE(root_.services().messagePorts.send("com.example.P", 1, "x", kTimeouts).ok());
  });
  loop_->runUntil(in(10s));
  sender.join();
  EXPECT_EQ(calls, 1);
}

TEST_F(MessagePortPlaceTest, CreatesTheFolder) {
  auto port = root_.services().messagePorts.createLocal(
      "com.example.P", [](auto, const auto&, const auto&) {}, *loop_);
  ASSERT_TRUE(port.ok()) << port.error().localizedDescription();
  EXPECT_TRUE(std::filesystem::is_directory(root_.host(kMessagePortsFolder)));
}

TEST_F(MessagePortPlaceTest, PlantedLinkIsNeitherFollowedNorRemoved) {
  root_.makeFolder(kMessagePortsFolder);
  root_.writeFile("/private/tmp/target", "keep");
  const std::string link =
      root_.host(platform::path::appendingComponent(kMessagePortsFolder, "com.example.P"));
  std::filesystem::create_symlink(root_.host("/private/tmp/target"), link);

  auto port = root_.services().messagePorts.createLocal(
      "com.example.P", [](auto, const auto&, const auto&) {}, *loop_);
  EXPECT_FALSE(port.ok());
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
  EXPECT_EQ(root_.readFile("/private/tmp/target"), "keep");
  EXPECT_EQ(root_.services().messagePorts.send("com.example.P", 1, "x", kTimeouts).error().code(),
            ErrorCode::NotFound);
}

TEST_F(MessagePortPlaceTest, InvalidNamesAreRefused) {
  for (const char* name : {"", ".", "..", "a/b", "/abs"}) {
    auto port = root_.services().messagePorts.createLocal(
        name, [](auto, const auto&, const auto&) {}, *loop_);
    ASSERT_FALSE(port.ok()) << name;
    EXPECT_EQ(port.error().code(), ErrorCode::InvalidArgument) << name;
    EXPECT_EQ(root_.services().messagePorts.send(name, 1, "x", kTimeouts).error().code(),
              ErrorCode::InvalidArgument)
        << name;
  }
}

}  // namespace
