// Distributed notifications as datagrams: every observer binds a socket in
// the machine root's "/private/var/run/notifications", and posting sends the
// notification, as a binary property list, to each socket there.
//
// The folder is open to everybody (sticky, like /tmp) and so are the
// sockets: a helper that has dropped to a user still reaches a tool that
// runs as root, and the other way round. A poster sends only to sockets,
// found without following links, and removes those nobody reads any more.
// So anybody can send to an observer: it learns who did from the kernel,
// which fills in every datagram's credentials itself.
//
// A Unix datagram socket queues only net.unix.max_dgram_qlen datagrams (10
// by default), whatever its receive buffer, and a socket nobody reads stays
// full. A poster therefore never blocks on one receiver: it sends to all
// without waiting, then gives those that were full one short wait, all
// together, to make room.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/notification_datagram.h"
#include "platform/linux/local_socket.h"
#include "platform/notifications.h"
#include "platform/path.h"
#include "platform/posix/folder_stream.h"
#include "platform/process.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

using conventions::kNotificationsFolder;

// A notification is a name, an object and a small dictionary.
constexpr size_t kMaximumNotificationSize = 64 * 1024;
// How long one post waits, in all, for full receivers to make room. An
// observer whose loop runs drains its queue in far less; twenty sockets
// that nobody reads cost a post this long, not a wait each.
constexpr std::chrono::milliseconds kFullReceiversWait{50};
// Receivers waited for at once, each on a descriptor of its own; a folder
// crowded with full sockets does not take all of the poster's.
constexpr size_t kMaximumFullReceivers = 64;
// Datagrams an observer reads in one turn of its loop: more than a run of
// the helper posts in a second, few enough that the turn stays short while
// somebody floods the socket.
constexpr int kDatagramsPerTurn = 32;

Status ensureNotificationsFolder(FileSystem& files) {
  if (files.isDirectory(kNotificationsFolder)) return Status::success();
  if (auto parent =
          files.createDirectories(path::deletingLastComponent(kNotificationsFolder), 0755);
      !parent)
    return parent;
  return files.createDirectories(kNotificationsFolder, 01777);
}

// "<pid>.<sequence>.<random>": unique on the machine, never reused.
std::string uniqueObserverName() {
  static std::atomic<std::uint64_t> sequence{0};
  std::uint64_t random = 0;
  if (::getentropy(&random, sizeof random) != 0)
    random = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return format("%d.%d.", ::getpid(), sequence++) + std::to_string(random);
}

class HostedNotificationObserver final : public NotificationObserver {
 public:
  HostedNotificationObserver(RunLoop& loop, ParentHandle place, UniqueFd socket,
                             linuxos::SocketFileIdentity file)
      : loop_(loop), place_(std::move(place)), socket_(std::move(socket)), file_(file) {
    source_ = loop_.addDescriptorSource(socket_.get(), [this] { receive(); });
  }

  ~HostedNotificationObserver() override {
    *alive_ = false;
    loop_.removeSource(source_);
    linuxos::removeSocketFile(place_.directory.get(), place_.name, &file_);
  }

  void observe(std::string name, std::optional<std::string> object,
               std::function<void(const Notification&)> handler) override {
    observations_.push_back({std::move(name), std::move(object),
                             std::make_shared<const Handler>(std::move(handler))});
  }

  void acceptOnlyFrom(std::function<bool(const NotificationSender&)> accepts) override {
    accepts_ = std::move(accepts);
  }

  std::uint64_t droppedCount() const override { return dropped_; }

 private:
  using Handler = std::function<void(const Notification&)>;
  struct Observation {
    std::string name;
    std::optional<std::string> object;
    std::shared_ptr<const Handler> handler;
  };

  void receive() {
    // A handler may destroy this observer; then nothing more is read here.
    std::shared_ptr<bool> alive = alive_;
    std::vector<char> buffer(kMaximumNotificationSize);
    for (int turn = 0; turn < kDatagramsPerTurn && *alive; ++turn) {
      std::optional<linuxos::DatagramSender> received;
      ssize_t got = linuxos::receiveDatagram(socket_.get(), buffer, received);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return;  // drained
      std::optional<NotificationSender> sender;
      if (received) sender = NotificationSender{received->processId, received->userId};
      if (accepts_ && (!sender || !accepts_(*sender))) {
        ++dropped_;
        continue;
      }
      if (static_cast<size_t>(got) > buffer.size()) continue;  // truncated: not ours
      auto notification =
          decodeNotificationDatagram(std::string_view(buffer.data(), static_cast<size_t>(got)));
      if (!notification) continue;
      notification->sender = sender;
      dispatch(*notification, alive);
    }
  }

  void dispatch(const Notification& notification, const std::shared_ptr<bool>& alive) {
    std::vector<std::shared_ptr<const Handler>> matching;
    for (const Observation& observation : observations_) {
      if (observation.name != notification.name) continue;
      if (observation.object && observation.object != notification.object) continue;
      matching.push_back(observation.handler);
    }
    for (const auto& handler : matching) {
      if (!*alive) return;
      (*handler)(notification);
    }
  }

  RunLoop& loop_;
  ParentHandle place_;
  UniqueFd socket_;
  linuxos::SocketFileIdentity file_;
  RunLoop::SourceId source_ = 0;
  std::vector<Observation> observations_;
  std::function<bool(const NotificationSender&)> accepts_;
  std::uint64_t dropped_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// 0, or why a datagram could not be queued at once.
int sendWithoutWaiting(int connectedSocket, std::string_view bytes) {
  ssize_t sent;
  do sent = ::send(connectedSocket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent < 0 ? (errno == EWOULDBLOCK ? EAGAIN : errno) : 0;
}

// Sends to each receiver in `full` as soon as it has room, until `deadline`.
void sendOnceThereIsRoom(std::vector<UniqueFd>& full, std::string_view bytes,
                         std::chrono::steady_clock::time_point deadline) {
  std::vector<pollfd> waiting;
  while (!full.empty()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    waiting.clear();
    for (const UniqueFd& receiver : full) waiting.push_back({receiver.get(), POLLOUT, 0});
    if (::poll(waiting.data(), waiting.size(), static_cast<int>(left.count())) < 0 &&
        errno != EINTR)
      return;
    std::vector<UniqueFd> stillFull;
    for (size_t i = 0; i < full.size(); ++i) {
      const short events = waiting[i].revents;
      if (events == 0 || (events == POLLOUT && sendWithoutWaiting(full[i].get(), bytes) == EAGAIN))
        stillFull.push_back(std::move(full[i]));
    }
    full = std::move(stillFull);
  }
}

void removeStaleSocket(int folder, const std::string& name, int socketFile) {
  struct stat status;
  if (::fstat(socketFile, &status) != 0) return;
  linuxos::SocketFileIdentity stale{status.st_dev, status.st_ino};
  linuxos::removeSocketFile(folder, name, &stale);
}

class HostedNotificationCenter final : public NotificationCenter {
 public:
  HostedNotificationCenter(const MachineRoot& root, FileSystem& files)
      : root_(root), files_(files) {}

  Result<std::unique_ptr<NotificationObserver>> makeObserver(RunLoop& loop) override;
  Status post(const Notification& notification) override;

 private:
  const MachineRoot& root_;
  FileSystem& files_;
};

Result<std::unique_ptr<NotificationObserver>> HostedNotificationCenter::makeObserver(
    RunLoop& loop) {
  if (auto folder = ensureNotificationsFolder(files_); !folder) return folder.error();
  UniqueFd socket = linuxos::openLocalSocket(SOCK_DGRAM, true);
  if (!socket.valid()) return systemError(errno, "observe notifications", kNotificationsFolder);
  if (const int failure = linuxos::receiveSenderOfEachDatagram(socket.get()))
    return systemError(failure, "observe notifications", kNotificationsFolder);

  while (true) {
    const std::string macPath = path::appendingComponent(kNotificationsFolder, uniqueObserverName());
    auto place = root_.openParent(macPath, "observe notifications");
    if (!place) return place.error();
    auto file =
        linuxos::bindInFolder(socket.get(), place->directory.get(), place->name, 0666, macPath);
    if (!file && file.error().systemCode() == EADDRINUSE) continue;  // name taken: draw again
    if (!file) return file.error();
    return std::unique_ptr<NotificationObserver>(new HostedNotificationObserver(
        loop, std::move(place).value(), std::move(socket), *file));
  }
}

Status HostedNotificationCenter::post(const Notification& notification) {
  constexpr std::string_view kOperation = "post notification";
  auto bytes = encodeNotificationDatagram(notification);
  if (!bytes) return bytes.error();
  if (bytes->size() > kMaximumNotificationSize) {
    return Error(ErrorCode::InvalidArgument, std::string(kOperation), notification.name,
                 format("The notification “%@” is too large to post.", notification.name),
                 EMSGSIZE);
  }

  auto folder = root_.open(kNotificationsFolder, O_RDONLY | O_DIRECTORY, 0, kOperation);
  if (!folder && folder.error().code() == ErrorCode::NotFound) return Status::success();  // nobody observes
  if (!folder) return folder.error();
  UniqueFd listing(::dup(folder->get()));
  posix::FolderStream entries(listing.valid() ? ::fdopendir(listing.get()) : nullptr);
  if (!entries) return systemError(errno, kOperation, kNotificationsFolder);
  listing.release();  // the DIR owns it now
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(entries.get())) {
    if (entry->d_type == DT_SOCK || entry->d_type == DT_UNKNOWN) names.emplace_back(entry->d_name);
  }

  std::vector<UniqueFd> full;
  for (const std::string& name : names) {
    const std::string macPath = path::appendingComponent(kNotificationsFolder, name);
    auto socketFile = linuxos::openSocketFile(folder->get(), name, macPath);
    if (!socketFile) continue;
    UniqueFd sender = linuxos::openLocalSocket(SOCK_DGRAM, true);
    if (!sender.valid()) return systemError(errno, kOperation, kNotificationsFolder);
    // Connected, so that the socket polls writable once the receiver has room.
    auto address = linuxos::addressOfSocketFile(socketFile->get());
    int result;
    do result = ::connect(sender.get(), address.get(), address.length);
    while (result != 0 && errno == EINTR);
    const int error = result == 0 ? sendWithoutWaiting(sender.get(), *bytes) : errno;
    // Nobody reads a refused socket any more. Any other failure costs that
    // receiver this notification.
    if (error == ECONNREFUSED) removeStaleSocket(folder->get(), name, socketFile->get());
    if (error == EAGAIN && full.size() < kMaximumFullReceivers) full.push_back(std::move(sender));
  }
  sendOnceThereIsRoom(full, *bytes, std::chrono::steady_clock::now() + kFullReceiversWait);
  return Status::success();
}

}  // namespace

std::unique_ptr<NotificationCenter> makeHostedNotificationCenter(const MachineRoot& root,
                                                                 FileSystem& files) {
  return std::make_unique<HostedNotificationCenter>(root, files);
}

}  // namespace platform::hosted
