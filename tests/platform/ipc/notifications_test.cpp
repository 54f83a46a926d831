#include "platform/notifications.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hosted/conventions/paths.h"
#include "platform/platform.h"
#include "tests/platform/as_another_user.h"
#include "tests/support/scratch_root.h"

namespace {

using namespace std::chrono_literals;
using platform::Notification;
using platform::RunLoop;
using platform::plist::Dictionary;
using platform::plist::Value;
using ::testing::ElementsAre;

constexpr std::string_view kFolder = platform::hosted::conventions::kNotificationsFolder;

// Turns a wait into the absolute deadline runUntil takes. The clock is read at the call, so each
// runUntil(in(...)) gets its full span however long the steps before it took.
RunLoop::TimePoint in(RunLoop::Duration duration) { return RunLoop::Clock::now() + duration; }

// Sends one datagram, with the credentials given or, without them, those
// the kernel fills in; false when it was not sent.
bool sendAs(const std::string& hostPath, const std::string& bytes, std::optional<ucred> named) {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array holds leaves the last zero of the initialised address in
  // place as the terminator.
  std::strncpy(address.sun_path, hostPath.c_str(), sizeof address.sun_path - 1);
  // iovec has no const form; sendmsg only reads through the pointer, so the cast does not lead to
  // a write.
  iovec data{const_cast<char*>(bytes.data()), bytes.size()};
  // CMSG_SPACE counts the header, the credentials and the padding, and the alignment lets the
  // bytes be used as a cmsghdr.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
  msghdr message{};
  message.msg_name = &address;
  message.msg_namelen = sizeof address;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (named) {
    message.msg_control = control;
    // The length has to be set before CMSG_FIRSTHDR, which yields null when the control buffer is
    // shorter than one header.
    message.msg_controllen = sizeof control;
    cmsghdr* part = CMSG_FIRSTHDR(&message);
    part->cmsg_level = SOL_SOCKET;
    part->cmsg_type = SCM_CREDENTIALS;
    // CMSG_LEN leaves out the trailing padding that CMSG_SPACE includes: this is the length of the
    // part, the other the size of the buffer.
    part->cmsg_len = CMSG_LEN(sizeof(ucred));
    std::memcpy(CMSG_DATA(part), &*named, sizeof *named);
  }
  const bool sent = ::sendmsg(fd, &message, 0) == static_cast<ssize_t>(bytes.size());
  // close() may overwrite errno, and a caller compares it with EPERM after a failed send, so it is
  // kept across the close.
  const int error = errno;
  ::close(fd);
  errno = error;
  return sent;
}

// Builds a notification whose userInfo has the single key appPath. The burst helper puts a running
// number there to check the order of arrival.
Notification progress(std::string object, std::string appPath) {
  return {"ProgressNotification", std::move(object), Dictionary{{"appPath", Value(appPath)}}};
}

// A datagram socket of our own, bound at a host path.
class RawSocket {
 public:
  // Binding creates the socket file at the path. Nothing here unlinks it, so a destroyed RawSocket
  // leaves a file that no process reads, which is how the stale socket test gets its stale entry.
  explicit RawSocket(const std::string& hostPath) : path_(hostPath) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = addressOf(hostPath);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << hostPath;
  }
  ~RawSocket() { close(); }

  // Resetting the descriptor to -1 lets the destructor run after an explicit close without closing
  // a number that may since belong to something else.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Takes one queued datagram without waiting. An empty queue gives nullopt, while an empty
  // datagram would give an empty string. Tests can call it straight after a post, since the
  // datagram is queued by the time the post returns.
  std::optional<std::string> receive() {
    char buffer[65536];
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(got));
  }
  // Queues datagrams until the socket takes no more.
  void fill() {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = addressOf(path_);
    while (::sendto(fd, "filler", 6, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address),
                    sizeof address) == 6) {
    }
    // The loop also ends on errors such as a missing path; EAGAIN shows that it ended because
    // there was no more room.
    EXPECT_EQ(errno, EAGAIN);
    ::close(fd);
  }
  // Sends without MSG_DONTWAIT, so a full receiver makes this call wait. It attaches no
  // credentials; sendAs is there for that.
  static void sendTo(const std::string& hostPath, const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = addressOf(hostPath);
    EXPECT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                       sizeof address),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

 private:
  static sockaddr_un addressOf(const std::string& hostPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than the array to leave room for the terminator. A longer one would
    // be cut and name a different file.
    EXPECT_LT(hostPath.size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, hostPath.c_str(), sizeof address.sun_path - 1);
    return address;
  }

  std::string path_;
  int fd_ = -1;
};

class NotificationsTest : public ::testing::Test {
 protected:
  // The error text is evaluated only when the expectation fails, so error() is not called on a
  // good result.
  std::unique_ptr<platform::NotificationObserver> makeObserver() {
    auto observer = root_.services().notifications.makeObserver(*loop_);
    EXPECT_TRUE(observer.ok()) << observer.error().localizedDescription();
    return observer ? std::move(observer).value() : nullptr;
  }

  // Records into `into` and stops the loop once `expected` have arrived.
  std::function<void(const Notification&)> recorder(std::vector<Notification>& into,
                                                    size_t expected) {
    // The vector is captured by reference and has to outlive the deliveries. Comparing with >=
    // means that surplus notifications are recorded as well and stop the loop again, so a size
    // check afterwards can reveal them.
    return [this, &into, expected](const Notification& notification) {
      into.push_back(notification);
      if (into.size() >= expected) loop_->stop();
    };
  }

  // A failed ASSERT here returns from this helper only; the calling test is marked as failed but
  // goes on.
  void post(const Notification& notification) {
    auto posted = root_.services().notifications.post(notification);
    ASSERT_TRUE(posted.ok()) << posted.error().localizedDescription();
  }

  // Lists every entry of the folder, whatever its type, in no particular order. It throws when the
  // folder does not exist, so an observer has to be made first.
  std::vector<std::string> socketsInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_.host(kFolder)))
      names.push_back(entry.path().filename());
    return names;
  }

  quiltest::ScratchRoot root_;
  std::unique_ptr<RunLoop> loop_ = platform::makeRunLoop();
};

// A sender the observer does not accept is counted, and nothing it posts
// is read, let alone delivered.
TEST_F(NotificationsTest, WhatARefusedSenderPostsIsCountedAndNeverDelivered) {
  auto observer = makeObserver();
  std::vector<Notification> got;
  observer->observe("ProgressNotification", std::nullopt, recorder(got, 1));
  observer->acceptOnlyFrom(
      [](const platform::NotificationSender& sender) { return sender.processId != ::getpid(); });
  for (int i = 0; i < 3; ++i) post(progress("1", std::to_string(i)));
  loop_->runUntil(in(300ms));
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(observer->droppedCount(), 3u);

  observer->acceptOnlyFrom([](const platform::NotificationSender&) { return true; });
  post(progress("1", "accepted"));
  loop_->runUntil(in(5s));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].userInfo->at("appPath"), Value("accepted"));
  EXPECT_EQ(observer->droppedCount(), 3u);
}

TEST_F(NotificationsTest, FullSocketsDoNotHoldUpAPost) {
  auto observer = makeObserver();
  std::vector<Notification> got;
  observer->observe("DoneNotification", std::nullopt, recorder(got, 1));
  std::vector<std::unique_ptr<RawSocket>> neverRead;
  // With 20 full sockets and a limit of 200 ms, waiting even 10 ms on each in turn would already
  // fail the test.
  for (int i = 0; i < 20; ++i) {
    neverRead.push_back(std::make_unique<RawSocket>(
        root_.host(std::string(kFolder) + "/full" + std::to_string(i))));
    neverRead.back()->fill();
  }

  const auto start = RunLoop::Clock::now();
  post({"DoneNotification", std::nullopt, std::nullopt});
  EXPECT_LT(RunLoop::Clock::now() - start, 200ms);
  loop_->runUntil(in(5s));
  EXPECT_EQ(got.size(), 1u);
  // The 20 filled sockets and the observer's own make 21.
  EXPECT_EQ(socketsInFolder().size(), 21u) << "a full socket is not a stale one";
}

TEST_F(NotificationsTest, WireFormatIsABinaryPropertyList) {
  auto observer = makeObserver();  // lays out the folder
  // Bound inside the folder, this socket gets posts just as an observer's does. No loop has to
  // run, because the test reads the queue itself.
  RawSocket receiver(root_.host(std::string(kFolder) + "/raw"));
  post(progress("7", "/Applications/Perusa.app"));
  post({"DoneNotification", std::nullopt, std::nullopt});

  auto full = receiver.receive();
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->substr(0, 8), "bplist00");
  auto parsed = platform::plist::parse(*full);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->format, platform::plist::Format::Binary);
  // The whole dictionary is compared, so an extra key, such as one about the sender, would fail
  // too.
  EXPECT_EQ(parsed->value, Value(Dictionary{
                               {"name", Value("ProgressNotification")},
                               {"object", Value("7")},
                               {"userInfo", Value(Dictionary{{"appPath", Value("/Applications/Perusa.app")}})},
                           }));

  auto bare = receiver.receive();
  ASSERT_TRUE(bare.has_value());
  auto parsedBare = platform::plist::parse(*bare);
  ASSERT_TRUE(parsedBare.ok());
  // An absent object and an absent userInfo are left out of the dictionary, not written as empty
  // values.
  EXPECT_EQ(parsedBare->value, Value(Dictionary{{"name", Value("DoneNotification")}}));
}

TEST_F(NotificationsTest, MalformedDatagramsAreIgnored) {
  auto observer = makeObserver();
  std::vector<Notification> got;
  observer->observe("Good", std::nullopt, recorder(got, 1));
  // Exactly one entry makes sure that index 0 in the next line is the observer's socket.
  ASSERT_EQ(socketsInFolder().size(), 1u);
  const std::string socket = root_.host(std::string(kFolder) + "/" + socketsInFolder()[0]);

  const auto binary = [](const Value& value) {
    return platform::plist::serialize(value, platform::plist::Format::Binary).value();
  };
  // Each entry breaks one rule: not a property list, a bare header, XML instead of binary, an
  // array at the top, no name, or a wrong type for name, object or userInfo. Where possible the
  // name is "Good", so that a lax check would deliver it to the handler.
  const std::string malformed[] = {
      "garbage",
      "bplist00",
      platform::plist::serialize(Value(Dictionary{{"name", Value("Good")}}),
                                 platform::plist::Format::Xml)
          .value(),
      binary(Value(platform::plist::Array{Value("Good")})),
      binary(Value(Dictionary{{"object", Value("x")}})),
      binary(Value(Dictionary{{"name", Value(1)}})),
      binary(Value(Dictionary{{"name", Value("Good")}, {"object", Value(2)}})),
      binary(Value(Dictionary{{"name", Value("Good")}, {"userInfo", Value("text")}})),
  };
  for (const std::string& datagram : malformed) RawSocket::sendTo(socket, datagram);
  // The valid datagram goes last. The queue keeps its order, so its arrival shows that the
  // malformed ones before it have been read.
  RawSocket::sendTo(socket, binary(Value(Dictionary{{"name", Value("Good")}, {"object", Value("ok")}})));
  loop_->runUntil(in(5s));
  loop_->runUntil(in(50ms));  // anything else would arrive now

  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].object, "ok");
}

TEST_F(NotificationsTest, StaleSocketIsRemovedAndOnlySocketsAreSentTo) {
  auto observer = makeObserver();
  const std::string folder = root_.host(kFolder);
  { RawSocket stale(folder + "/stale"); }  // bound, then closed: nobody reads it
  root_.writeFile(std::string(kFolder) + "/file", "keep");
  // A link to a socket elsewhere must be neither followed nor removed.
  RawSocket elsewhere(root_.host("/elsewhere.sock"));
  std::filesystem::create_symlink(root_.host("/elsewhere.sock"), folder + "/link");

  post({"DoneNotification", std::nullopt, std::nullopt});

  // symlink_status looks at the entry itself. For the link below that matters: following it would
  // report on the socket it points to.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder + "/stale")));
  EXPECT_EQ(root_.readFile(std::string(kFolder) + "/file"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder + "/link")));
  EXPECT_FALSE(elsewhere.receive().has_value());
  EXPECT_EQ(socketsInFolder().size(), 3u);  // the observer's, the file, the link
}

TEST_F(NotificationsTest, FolderIsStickyAndSocketsAreOpenToEveryone) {
  auto observer = makeObserver();
  struct stat folder, socket;
  ASSERT_EQ(::lstat(root_.host(kFolder).c_str(), &folder), 0);
  // Mode 01777 lets every user create a socket here, while the sticky bit keeps users from
  // removing or renaming each other's. The exact comparison also catches bits taken away by the
  // umask.
  EXPECT_EQ(folder.st_mode & 07777, 01777u);
  ASSERT_EQ(socketsInFolder().size(), 1u);
  const std::string socketPath = root_.host(std::string(kFolder) + "/" + socketsInFolder()[0]);
  ASSERT_EQ(::lstat(socketPath.c_str(), &socket), 0);
  EXPECT_TRUE(S_ISSOCK(socket.st_mode));
  // Sending to a Unix socket takes write permission on its file, so posters of any user need 0666.
  EXPECT_EQ(socket.st_mode & 07777, 0666u);

  auto second = makeObserver();
  EXPECT_EQ(socketsInFolder().size(), 2u);
  observer.reset();
  second.reset();
  // Destroying an observer removes its socket file, but the folder stays; listing it would throw
  // otherwise.
  EXPECT_TRUE(socketsInFolder().empty());
}

// Posters that run as another user than the observer.
class NotificationSenderTest : public NotificationsTest {
 protected:
  static constexpr uid_t kOtherUser = 4321;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "posting as another user needs root";
    // The other user has to be able to pass through the scratch root to reach the folder and its
    // sockets.
    std::filesystem::permissions(root_.hostRoot(), std::filesystem::perms(0755));
  }
};

TEST_F(NotificationSenderTest, NeitherPayloadNorNamedCredentialsPassForRoot) {
  auto observer = makeObserver();
  std::vector<Notification> got;
  observer->observe("DoneNotification", std::nullopt, recorder(got, 1));
  const std::string socket = root_.host(std::string(kFolder) + "/" + socketsInFolder().at(0));
  // Well formed apart from its claims, which sit both in a nested sender and at the top level. It
  // must be delivered with those keys ignored.
  const std::string claimingRoot =
      platform::plist::serialize(
          Value(Dictionary{
              {"name", Value("DoneNotification")},
              {"sender", Value(Dictionary{{"processId", Value(1)}, {"userId", Value(0)}})},
              {"userId", Value(0)}}),
          platform::plist::Format::Binary)
          .value();

  const auto refused = quiltest::checkAsUser(kOtherUser, kOtherUser, [&] {
    if (!sendAs(socket, claimingRoot, std::nullopt)) return false;
    // The kernel takes named credentials only when they are the sender's.
    for (ucred named : {ucred{::getpid(), 0, kOtherUser}, ucred{1, kOtherUser, kOtherUser}}) {
      // The first pair has the true pid with user 0, the second the true user with pid 1. A send
      // that succeeds, or fails for a reason other than EPERM, makes the callback report false.
      if (sendAs(socket, claimingRoot, named) || errno != EPERM) return false;
    }
    return true;
  });
  ASSERT_EQ(refused, true);
  loop_->runUntil(in(5s));
  loop_->runUntil(in(50ms));  // anything else would arrive now
  // Only the send without named credentials may arrive, so one notification is expected out of
  // three attempts.
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0].sender.has_value());
  EXPECT_EQ(got[0].sender->userId, kOtherUser);
  EXPECT_NE(got[0].sender->processId, 1);
}

TEST_F(NotificationsTest, PostingWithoutObserversLaysNothingOut) {
  post({"DoneNotification", std::nullopt, std::nullopt});
  EXPECT_FALSE(std::filesystem::exists(root_.host(kFolder)));
}

}  // namespace
