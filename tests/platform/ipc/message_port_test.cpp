/*
 * Runs message ports over real Unix sockets in a scratch root and checks what arrives, what is
 * refused and when a connection is dropped. The main fixture creates a port on the test's own
 * loop, and its handler stores the message and stops that loop, so a test turns the loop and then
 * looks at what was stored. Since send() waits for the port, messages sent through it to such a
 * port come from a second thread with a loop of its own. Raw clients write frames by hand to reach
 * cases send() would not produce, and raw listeners stand in for the port to observe send()
 * itself. The choice of which connection to evict is checked without sockets, on tables of made-up
 * connections.
 */
#include "platform/message_port.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/message_port_wire.h"
#include "platform/path.h"
#include "platform/platform.h"
#include "tests/support/scratch_root.h"

namespace {

using namespace std::chrono_literals;

// The loop a sending thread turns while its message is checked: a thread's
// own, apart from the port's.
platform::RunLoop& senderLoop() {
  // Built on a thread's first call and destroyed when that thread ends, so the reference must not
  // be kept beyond the thread or handed to another one.
  thread_local const std::unique_ptr<platform::RunLoop> loop = platform::makeRunLoop();
  return *loop;
}
using platform::ErrorCode;
using platform::RunLoop;
using platform::hosted::kHeaderTimeout;
using platform::hosted::kMaximumConnectionsPerUser;
using platform::hosted::kMaximumMessagePayload;

constexpr const char* kPortName = "com.example.TestPort";
using platform::hosted::conventions::kMessagePortsFolder;
// A path inside the scratch root. Socket calls need it translated by root_.host() first, as
// hostSocket() does.
const std::string kPortPath = platform::path::appendingComponent(kMessagePortsFolder, kPortName);
constexpr platform::SendTimeouts kTimeouts{5s, 5s};

RunLoop::TimePoint in(RunLoop::Duration duration) { return RunLoop::Clock::now() + duration; }

// The size must stay strictly below that of sun_path to leave room for the terminating zero. A
// longer path fails the test but does not stop it: the copy is cut at size - 1 and still ends in a
// zero, because the structure starts out zeroed.
sockaddr_un unixAddress(const std::string& hostPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  EXPECT_LT(hostPath.size(), sizeof address.sun_path);
  std::strncpy(address.sun_path, hostPath.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Binding creates the socket's entry in the folder, but connecting to it is refused until the
// caller also listens. The caller owns the descriptor, and closing it does not remove the entry.
int bindRaw(const std::string& hostPath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = unixAddress(hostPath);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Copies of what the handler was given by reference, so that a test can look at them after the
// handler has returned.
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
    // This succeeds once the connection is queued at the listener, even if the port's loop has not
    // turned yet, so connected() does not mean that the port has accepted the client.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }

  bool connected() const { return connected_; }
  void write(const std::string& bytes) {
    // Without MSG_NOSIGNAL, writing to a connection the port has closed would end the whole test
    // program with SIGPIPE. A failed ASSERT here leaves write() but not the test that called it.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  int fd() const { return fd_; }
  // Whether the port has closed its end (without waiting).
  bool closedByPort() const {
    // A close makes the descriptor readable, and recv() then gives 0, or an error if the port
    // closed with bytes still unread. A byte that really arrived would be consumed and count as
    // still open.
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, 0) <= 0) return false;
    char byte;
    return ::recv(fd_, &byte, 1, MSG_DONTWAIT) <= 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Appends one char at a time so that zero bytes are kept: bytes({0, 0, 0}) has size 3, where a
// string literal converted to std::string would end at its first zero.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += static_cast<char>(value);
  return text;
}

// The handler runs while the test's thread turns loop_, so received_ needs no lock. Because the
// handler stops the loop, one runUntil() returns at the first message; its deadline only matters
// when none comes.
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
    // Written by the sending thread and read after join(), which makes the plain variable sound
    // without a lock. If no message arrives, the loop gives up after ten seconds and join() still
    // waits for send() to return.
    platform::Status sent = platform::Status::success();
    std::thread sender([&] {
      sent = root_.services().messagePorts.send(kPortName, id, data, kTimeouts, senderLoop());
    });
    loop_->runUntil(in(10s));
    sender.join();
    return sent;
  }

  // The port closes connections only as its loop turns, and closedByPort() does not wait, so the
  // two alternate in slices of at most 50 ms. This also returns when the limit has passed, so
  // callers must ask closedByPort() again afterwards.
  void runUntilClosed(const RawClient& client, RunLoop::Duration limit) {
    const auto deadline = in(limit);
    while (!client.closedByPort() && RunLoop::Clock::now() < deadline) loop_->runOnce(in(50ms));
  }

  std::string hostSocket() const { return root_.host(kPortPath); }

  // The order of these members matters: port_ is destroyed before the loop it runs on and before
  // the root that holds its socket.
  quiltest::ScratchRoot root_;
  std::unique_ptr<RunLoop> loop_ = platform::makeRunLoop();
  std::unique_ptr<platform::LocalMessagePort> port_;
  std::vector<Received> received_;
};

// The sending thread belongs to the test program itself, so the process reported must be our own.
TEST_F(MessagePortTest, ASenderOutsideTheMachineRootHasNoCodeIdentity) {
  auto sent = sendAndReceive(100, "x");
  ASSERT_TRUE(sent.ok()) << sent.error().localizedDescription();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].sender.processId, ::getpid());
  EXPECT_FALSE(received_[0].sender.code.has_value());
}

// The exact upper bound must still be accepted; OversizedLengthIsRefused tries one byte more.
TEST_F(MessagePortTest, TheLargestPayloadArrivesIntact) {
  const std::string largest(kMaximumMessagePayload, 'z');
  ASSERT_TRUE(sendAndReceive(100, largest).ok());
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].data, largest);
}

TEST_F(MessagePortTest, FrameIsBigEndianIdThenLength) {
  RawClient client(hostSocket());
  ASSERT_TRUE(client.connected());
  // The four id bytes all differ, so any other byte order would give another number than
  // 0x01020304. The next four give length 3, so "abc" is the payload and "TRAILING" must not leak
  // into it.
  client.write(bytes({0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x03}) + "abcTRAILING");
  loop_->runUntil(in(5s));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].messageId, 0x01020304);
  EXPECT_EQ(received_[0].data, "abc");
}

// The proof a sender adds after the payload arrives beside the message;
// whatever else follows the payload is no proof, and the message itself is
// the same in every case.
struct AfterThePayload {
  const char* name;
  std::string bytes;
  bool sendersEnd;  // the sender shuts its side down after them
  bool isProof;
};

// GoogleTest finds this through the argument's namespace and prints the case's name on failure
// instead of the structure's raw bytes.
void PrintTo(const AfterThePayload& after, std::ostream* out) { *out << after.name; }

// The values 1 to 32 all differ, so a form that arrives shifted, reordered or cut short cannot
// compare equal.
const platform::AuthorizationExternalForm kForm = {1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                   12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                                   23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const std::string kProof = platform::hosted::encodeAuthorizationTrailer(kForm);

class MessagePortProofTest : public MessagePortTest,
                             public ::testing::WithParamInterface<AfterThePayload> {};

TEST_P(MessagePortProofTest, ArrivesBesideTheMessageOnlyWhenItIsExactlyOne) {
  RawClient client(hostSocket());
  ASSERT_TRUE(client.connected());
  // The header claims three bytes, so whatever the case appends lies beyond the payload.
  client.write(platform::hosted::encodeMessageHeader({100, 3}) + "abc" + GetParam().bytes);
  // After the shutdown the port reads an end of stream behind the trailer. Without it the port
  // must recognise the proof from its bytes alone and still deliver within the five seconds below.
  if (GetParam().sendersEnd) {
    ASSERT_EQ(::shutdown(client.fd(), SHUT_WR), 0);
  }
  loop_->runUntil(in(5s));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].data, "abc");
  EXPECT_EQ(received_[0].sender.authorization,
            GetParam().isProof ? std::optional(kForm) : std::nullopt);
}

// The broken cases are cut from a valid proof so that each is wrong in one respect. AnotherTag
// replaces the first four bytes and keeps the rest. AnotherLength sets byte 7 to 0x21, which is
// 33, and appends one byte to the 32 of the form: the claimed length then agrees with what
// follows, so only a check for the exact size can reject it.
INSTANTIATE_TEST_SUITE_P(
    Trailers, MessagePortProofTest,
    ::testing::Values(AfterThePayload{"AProof", kProof, true, true},
                      AfterThePayload{"AProofWithoutTheSendersEnd", kProof, false, true},
                      AfterThePayload{"Nothing", "", true, false},
                      AfterThePayload{"HalfAProof", kProof.substr(0, 20), true, false},
                      AfterThePayload{"AProofAndMore", kProof + "x", true, false},
                      AfterThePayload{"AnotherTag", "AUTH" + kProof.substr(4), true, false},
                      AfterThePayload{"AnotherLength",
                                      kProof.substr(0, 7) + '\x21' + kProof.substr(8) + "x",
                                      true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The same proof as above, but written by send() through its last argument instead of by hand.
TEST_F(MessagePortTest, TheSendersProofTravelsWithItsMessage) {
  std::thread sender([&] {
    EXPECT_TRUE(root_.services()
                    .messagePorts.send(kPortName, 100, "x", kTimeouts, senderLoop(), kForm)
                    .ok());
  });
  loop_->runUntil(in(10s));
  sender.join();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].sender.authorization, kForm);
}

TEST_F(MessagePortTest, SenderEncodesBigEndian) {
  // Read what sendMessage writes with a listener of our own.
  port_.reset();
  root_.makeFolder(kMessagePortsFolder);
  // The fixture's port had to go first: bind() fails while its socket still occupies this path.
  int listener = bindRaw(hostSocket());
  ASSERT_EQ(::listen(listener, 1), 0);
  std::string frame;
  std::thread reader([&] {
    int connection = ::accept(listener, nullptr, nullptr);
    char buffer[64];
    ssize_t got;
    // A stream may hand the frame over in pieces, so reading goes on until all ten bytes are
    // there, eight of header and two of payload, or until the sender hangs up. The close that
    // follows is what send() waits for.
    while (frame.size() < 10 && (got = ::read(connection, buffer, sizeof buffer)) > 0)
      frame.append(buffer, static_cast<size_t>(got));
    ::close(connection);
  });
  auto sent =
      root_.services().messagePorts.send(kPortName, 0x0A0B0C0D, "hi", kTimeouts, senderLoop());
  // The join comes before the assertions: a failed ASSERT returns from the test, and destroying a
  // std::thread that was not joined ends the program. It also makes frame readable here.
  reader.join();
  ::close(listener);
  ASSERT_TRUE(sent.ok()) << sent.error().localizedDescription();
  EXPECT_EQ(frame, bytes({0x0A, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x00, 0x02}) + "hi");
}

// A window that sends must stay responsive while the port takes its time
// to establish who sent.
TEST_F(MessagePortTest, TheSendersLoopIsServedWhileThePortChecksTheSender) {
  port_.reset();
  root_.makeFolder("/private/var/run/messageports");
  int listener = bindRaw(hostSocket());
  ASSERT_EQ(::listen(listener, 1), 0);
  std::thread slowPort([&] {
    int connection = ::accept(listener, nullptr, nullptr);
    char buffer[64];
    ::read(connection, buffer, sizeof buffer);
    // Stands for a port that is slow to check its sender. It never answers; closing the connection
    // is enough for send() to succeed.
    std::this_thread::sleep_for(600ms);
    ::close(connection);
  });
  platform::RunLoop& loop = senderLoop();
  int ticks = 0;
  // The timer sits on the loop handed to send(), and nobody else turns that loop, so it ticks only
  // if send() does so while waiting. In 600 ms it could fire about twelve times; asking for five
  // leaves room for a busy machine.
  const auto timer = loop.addTimer(50ms, true, [&] { ++ticks; });
  auto sent = root_.services().messagePorts.send(kPortName, 100, "x", kTimeouts, loop);
  // The loop belongs to the thread and outlives this test, while the timer's callback refers to
  // the local ticks, so the timer must not be left behind.
  loop.removeSource(timer);
  slowPort.join();
  ::close(listener);
  ASSERT_TRUE(sent.ok()) << sent.error().localizedDescription();
  EXPECT_GE(ticks, 5) << "the timer fires during the wait, not after it";
}

TEST_F(MessagePortTest, OversizedLengthIsRefused) {
  // The smallest length that must be refused and the largest that 32 bits can hold. Only four
  // payload bytes follow, so the port has to judge by the header.
  for (std::uint32_t length : {kMaximumMessagePayload + 1, 0xFFFFFFFFu}) {
    RawClient client(hostSocket());
    ASSERT_TRUE(client.connected());
    client.write(platform::hosted::encodeMessageHeader({100, length}) + "some");
    runUntilClosed(client, 5s);
    EXPECT_TRUE(client.closedByPort()) << length;
  }
  EXPECT_TRUE(received_.empty());
  // Nothing turns the port's loop during this call, so the refusal comes from the sending side.
  EXPECT_EQ(root_.services()
                .messagePorts
                .send(kPortName, 100, std::string(kMaximumMessagePayload + 1, 'x'), kTimeouts,
                      senderLoop())
                .error()
                .code(),
            ErrorCode::InvalidArgument);
}

TEST_F(MessagePortTest, SilentClientNeitherBlocksOthersNorStays) {
  const auto connected = RunLoop::Clock::now();
  RawClient silent(hostSocket());
  ASSERT_TRUE(silent.connected());
  silent.write(bytes({0x00, 0x00, 0x00}));  // part of a header, then nothing

  ASSERT_TRUE(sendAndReceive(100, "served").ok());
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].data, "served");

  // The limit is kept by the port's loop, so that loop has to go on turning for the silent client
  // to be dropped.
  runUntilClosed(silent, kHeaderTimeout + 3s);
  EXPECT_TRUE(silent.closedByPort());
  // Shows that the client was not dropped early, for instance when the other message was served.
  EXPECT_GE(RunLoop::Clock::now() - connected, kHeaderTimeout);
  EXPECT_EQ(received_.size(), 1u);
}

// A sender that writes one byte every 100 ms holds its slot no longer than
// its message may take.
struct SlowSender {
  const char* name;
  // The length put in the header. The frame really has that many payload bytes, so given enough
  // time it would be completed.
  std::uint32_t claimedLength;
  size_t sentAtOnce;  // of the frame, before the trickle
};

void PrintTo(const SlowSender& sender, std::ostream* out) { *out << sender.name; }

class MessagePortSlowSenderTest : public MessagePortTest,
                                  public ::testing::WithParamInterface<SlowSender> {};

TEST_P(MessagePortSlowSenderTest, IsDroppedWhenItsTimeIsUp) {
  const SlowSender& slow = GetParam();
  const std::string frame = platform::hosted::encodeMessageHeader({100, slow.claimedLength}) +
                            std::string(slow.claimedLength, 'x');
  // With less than a whole header sent at once, the header's own limit is the one that runs out.
  // Otherwise the header is complete from the start, and the limit follows from the length it
  // claims.
  const auto limit = slow.sentAtOnce < platform::hosted::kMessageHeaderSize
                         ? RunLoop::Duration(kHeaderTimeout)
                         : platform::hosted::messageTimeLimit(slow.claimedLength);
  const auto connected = RunLoop::Clock::now();
  RawClient client(hostSocket());
  ASSERT_TRUE(client.connected());
  if (slow.sentAtOnce > 0) client.write(frame.substr(0, slow.sentAtOnce));
  // Shared between the trickling thread, which advances it, and the test, which reads it; it is
  // also the index of the next byte to send.
  std::atomic<size_t> written = slow.sentAtOnce;
  std::atomic<bool> stop = false;
  std::thread trickle([&] {
    while (!stop && written < frame.size()) {
      // Once the port has closed the connection this fails instead of raising SIGPIPE, and the
      // thread ends by itself.
      if (::send(client.fd(), &frame[written], 1, MSG_NOSIGNAL) != 1) return;
      ++written;
      std::this_thread::sleep_for(100ms);
    }
  });

  runUntilClosed(client, limit + 3s);
  // Taken before the join, so that the thread's last 100 ms sleep does not count as time the
  // connection was held.
  const auto held = RunLoop::Clock::now() - connected;
  stop = true;
  trickle.join();
  EXPECT_TRUE(client.closedByPort());
  // Bytes were still outstanding, so the connection ended because of the time limit and not
  // because the message was complete.
  EXPECT_LT(written, frame.size());
  EXPECT_TRUE(received_.empty());
  EXPECT_GE(held, limit);
  // A limit that started afresh with each byte would keep the connection open well past this.
  EXPECT_LT(held, limit + 1s);
}

// The trickle must outlast the limit for these cases to mean anything. At one byte per 100 ms, the
// eighth header byte leaves after 700 ms at the earliest, and the seventh payload byte of the
// short message after 600 ms. If the limits are raised beyond that, the frames have to grow too.
INSTANTIATE_TEST_SUITE_P(Trickles, MessagePortSlowSenderTest,
                         ::testing::Values(SlowSender{"TheHeader", 7, 0},
                                           SlowSender{"ThePayloadOfAShortMessage", 7,
                                                      platform::hosted::kMessageHeaderSize},
                                           SlowSender{"ThePayloadOfTheLargestMessage",
                                                      kMaximumMessagePayload,
                                                      platform::hosted::kMessageHeaderSize + 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessagePortTest, ClientThatHangsUpEarlyDeliversNothing) {
  {
    RawClient client(hostSocket());
    // Promises ten bytes and sends five. The client is closed at the end of this block, before the
    // loop has turned, so the port finds the connection, its bytes and its end together.
    client.write(platform::hosted::encodeMessageHeader({100, 10}) + "short");
  }
  loop_->runUntil(in(200ms));
  EXPECT_TRUE(received_.empty());
}

TEST_F(MessagePortTest, AUsersIdlestConnectionMakesWayForItsNewest) {
  // All from this one user: the quota, not the table, is what runs out.
  const auto start = RunLoop::Clock::now();
  std::vector<std::unique_ptr<RawClient>> clients;
  for (size_t i = 0; i < kMaximumConnectionsPerUser; ++i) {
    clients.push_back(std::make_unique<RawClient>(hostSocket()));
    ASSERT_TRUE(clients.back()->connected());
  }
  // Lets the port accept the whole quota before anything is written, so that the write below
  // counts as later activity than these connections.
  loop_->runUntil(in(30ms));
  clients[0]->write(bytes({0x00, 0x00}));  // the oldest, but it writes
  // The port must have read the two bytes before the newcomer arrives; otherwise clients[0] would
  // still count as the idlest. They are less than a header, so no message comes of them.
  loop_->runUntil(in(30ms));
  clients.push_back(std::make_unique<RawClient>(hostSocket()));
  ASSERT_TRUE(clients.back()->connected());

  // With clients[0] refreshed, clients[1] is the one that has been idle longest.
  runUntilClosed(*clients[1], kHeaderTimeout);
  ASSERT_TRUE(clients[1]->closedByPort());
  // Dropped to make way, not because its time was up.
  ASSERT_LT(RunLoop::Clock::now() - start, kHeaderTimeout);
  for (size_t i = 0; i < clients.size(); ++i) {
    if (i != 1) {
      EXPECT_FALSE(clients[i]->closedByPort()) << i;
    }
  }
}

// Which held connection makes way for a newcomer, on tables laid out as
// runs of connections of one user that have been idle alike.
TEST(PortAdmissionTest, TheIdlestOfTheUsersWhoHoldTheMostMakesWay) {
  struct Run {
    std::uint32_t user;
    int count;
    int secondsIdle;
  };
  struct Case {
    const char* name;
    std::vector<Run> held;
    std::uint32_t newcomer;
    // An index into the table after the runs are laid out one connection at a time, not into held
    // above. Empty means that there is room and nobody has to go.
    std::optional<size_t> evicted;
  };
  constexpr std::uint32_t kRoot = 0, kA = 501, kB = 502, kC = 503, kD = 504, kE = 505;
  std::vector<Run> evenlyShared;
  // Sixteen users with one connection each, which fills the table without anyone holding more than
  // another. The one at index 6 is made the idlest.
  for (std::uint32_t user = 1000; user < 1016; ++user) evenlyShared.push_back({user, 1, 1});
  evenlyShared[6].secondsIdle = 7;
  // Four connections fill a user's quota here, and sixteen fill the table. In the third case kA
  // holds indexes 0 to 3, kB 4 to 7 and kC 8 to 11, four each; the idlest among these is kB's
  // first at two seconds, so 4 goes, although kD at five and kRoot at nine have been idle longer.
  const Case cases[] = {
      {"room for another of the same user", {{kA, 3, 1}, {kB, 4, 9}}, kA, std::nullopt},
      {"a user at its quota gives up its own idlest",
       {{kA, 1, 1}, {kA, 1, 5}, {kA, 2, 2}, {kB, 2, 9}},
       kA,
       1},
      {"a full table takes from the users with most, not the idlest overall",
       {{kA, 4, 1}, {kB, 1, 2}, {kB, 3, 1}, {kC, 4, 1}, {kD, 3, 5}, {kRoot, 1, 9}},
       kE,
       4},
      {"the newcomer's user, holding the most, gives up its own",
       {{kA, 1, 1}, {kA, 1, 3}, {kA, 2, 1}, {kB, 4, 1}, {kC, 4, 1}, {kD, 4, 8}},
       kA,
       1},
      {"a table shared evenly gives up the idlest", evenlyShared, kE, 6},
  };
  // One reading of the clock serves every entry, so equal secondsIdle give equal times and a
  // longer idle time gives an earlier one.
  const auto now = std::chrono::steady_clock::now();
  for (const Case& test : cases) {
    std::vector<platform::hosted::HeldConnection> held;
    for (const Run& run : test.held) {
      for (int i = 0; i < run.count; ++i)
        held.push_back({run.user, now - std::chrono::seconds(run.secondsIdle)});
    }
    EXPECT_EQ(platform::hosted::connectionToEvict(held, test.newcomer), test.evicted) << test.name;
  }
}

TEST_F(MessagePortTest, SocketIsOpenToEveryoneAndRemovedWithThePort) {
  struct stat status;
  // lstat() looks at the entry itself, so a link to a socket would not pass.
  ASSERT_EQ(::lstat(hostSocket().c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  // The mask drops the file type and keeps the permission bits. Connecting to a Unix socket on
  // Linux takes write permission, which a usual umask would deny to other users.
  EXPECT_EQ(status.st_mode & 07777, 0666u);
  port_.reset();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(hostSocket())));
}

// Unlike MessagePortTest, this starts without a port, so that each test can arrange the folder
// before creating one.
class MessagePortPlaceTest : public ::testing::Test {
 protected:
  // What a port that ended without removing its socket leaves behind.
  void leaveStaleSocket(const char* name) {
    root_.makeFolder(kMessagePortsFolder);
    ::close(bindRaw(root_.host(platform::path::appendingComponent(kMessagePortsFolder, name))));
  }

  quiltest::ScratchRoot root_;
  std::unique_ptr<RunLoop> loop_ = platform::makeRunLoop();
};

TEST_F(MessagePortPlaceTest, MissingPortIsAnError) {
  // An empty folder, then a socket nobody listens on.
  root_.makeFolder(kMessagePortsFolder);
  auto noSocket =
      root_.services().messagePorts.send("com.example.Missing", 100, "x", kTimeouts, senderLoop());
  ASSERT_FALSE(noSocket.ok());
  EXPECT_EQ(noSocket.error().code(), ErrorCode::NotFound);

  // Now the entry exists but connecting to it is refused, which must be reported just like a
  // missing entry.
  leaveStaleSocket("com.example.Missing");
  auto refused =
      root_.services().messagePorts.send("com.example.Missing", 100, "x", kTimeouts, senderLoop());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code(), ErrorCode::NotFound);
}

TEST_F(MessagePortPlaceTest, StaleSocketIsReplaced) {
  // A plain bind() fails on an entry that already exists, even when nobody listens, so
  // createLocal() has to clear it away first.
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
  // The message shows that the new socket really works; it needs a second thread because this one
  // must turn the port's loop.
  std::thread sender([this] {
    EXPECT_TRUE(
        root_.services().messagePorts.send("com.example.P", 1, "x", kTimeouts, senderLoop()).ok());
  });
  loop_->runUntil(in(10s));
  sender.join();
  EXPECT_EQ(calls, 1);
}

TEST_F(MessagePortPlaceTest, CreatesTheFolder) {
  // No folder was made beforehand, so createLocal() must do it.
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
  // symlink_status() examines the link without following it, so this fails if the link was
  // replaced by a socket or deleted.
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
  EXPECT_EQ(root_.readFile("/private/tmp/target"), "keep");
  EXPECT_EQ(root_.services()
                .messagePorts.send("com.example.P", 1, "x", kTimeouts, senderLoop())
                .error()
                .code(),
            ErrorCode::NotFound);
}

TEST_F(MessagePortPlaceTest, InvalidNamesAreRefused) {
  // Joined to the folder's path, such names could mean the folder itself, its parent or a place
  // further down, not an entry directly inside it. Both creating and sending must refuse them.
  for (const char* name : {"", ".", "..", "a/b", "/abs"}) {
    auto port = root_.services().messagePorts.createLocal(
        name, [](auto, const auto&, const auto&) {}, *loop_);
    ASSERT_FALSE(port.ok()) << name;
    EXPECT_EQ(port.error().code(), ErrorCode::InvalidArgument) << name;
    EXPECT_EQ(
        root_.services().messagePorts.send(name, 1, "x", kTimeouts, senderLoop()).error().code(),
        ErrorCode::InvalidArgument)
        << name;
  }
}

}  // namespace
