// Distributed notifications as datagrams: every observer binds a socket in
// the machine root's "/private/var/run/notifications", and posting sends the
// notification, as a binary property list, to each socket there.
//
// The folder is open to everybody (sticky, like /tmp) and so are the
// sockets: a helper that has dropped to a user still reaches a tool that
// runs as root, and the other way round. A poster sends only to sockets,
// found without following links, and removes those nobody reads any more.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/files.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/local_socket.h"
#include "platform/hosted/machine_root.h"
#include "platform/notifications.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

using conventions::kNotificationsFolder;

// A notification is a name, an object and a small dictionary.
constexpr size_t kMaximumNotificationSize = 64 * 1024;
// Unix datagram sockets queue only a few datagrams per receiver; a poster
// waits this long for room rather than drop a notification of a burst.
constexpr timeval kPostTimeout{1, 0};
// Room for a burst that arrives while the loop is busy elsewhere.
constexpr int kObserverReceiveBuffer = 1024 * 1024;

plist::Value encode(const Notification& notification) {
  plist::Dictionary dictionary;
  dictionary.emplace("name", notification.name);
  if (notification.object) dictionary.emplace("object", *notification.object);
  if (notification.userInfo) dictionary.emplace("userInfo", *notification.userInfo);
  return dictionary;
}

// None for anything that is not a well-formed notification.
std::optional<Notification> decode(std::string_view bytes) {
  auto parsed = plist::parse(bytes);
  if (!parsed || parsed->format != plist::Format::Binary) return std::nullopt;
  const plist::Value& value = parsed->value;
  auto name = value.stringForKey("name");
  if (!value.isDictionary() || !name) return std::nullopt;
  Notification notification{*name, std::nullopt, std::nullopt};
  if (const plist::Value* object = value.find("object")) {
    if (!object->isString()) return std::nullopt;
    notification.object = *object->asString();
  }
  if (const plist::Value* userInfo = value.find("userInfo")) {
    if (!userInfo->isDictionary()) return std::nullopt;
    notification.userInfo = *userInfo->asDictionary();
  }
  return notification;
}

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
  if (::getrandom(&random, sizeof random, 0) != sizeof random)
    random = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return format("%d.%d.", ::getpid(), sequence++) + std::to_string(random);
}

class HostedNotificationObserver final : public NotificationObserver {
 public:
  HostedNotificationObserver(RunLoop& loop, ParentHandle place, UniqueFd socket,
                             SocketFileIdentity file)
      : loop_(loop), place_(std::move(place)), socket_(std::move(socket)), file_(file) {
    source_ = loop_.addDescriptorSource(socket_.get(), [this] { receive(); });
  }

  ~HostedNotificationObserver() override {
    *alive_ = false;
    loop_.removeSource(source_);
    removeSocketFile(place_.directory.get(), place_.name, &file_);
  }

  void observe(std::string name, std::optional<std::string> object,
               std::function<void(const Notification&)> handler) override {
    observations_.push_back({std::move(name), std::move(object),
                             std::make_shared<const Handler>(std::move(handler))});
  }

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
    while (*alive) {
      ssize_t got = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_TRUNC);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return;  // drained
      if (static_cast<size_t>(got) > buffer.size()) continue;  // truncated: not ours
      auto notification = decode(std::string_view(buffer.data(), static_cast<size_t>(got)));
      if (notification) dispatch(*notification, alive);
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
  SocketFileIdentity file_;
  RunLoop::SourceId source_ = 0;
  std::vector<Observation> observations_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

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
  UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return systemError(errno, "observe notifications", kNotificationsFolder);
  // Root may go beyond the system's limit; others get what it allows.
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUFFORCE, &kObserverReceiveBuffer,
                   sizeof kObserverReceiveBuffer) != 0)
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &kObserverReceiveBuffer,
                 sizeof kObserverReceiveBuffer);

  while (true) {
    const std::string macPath = path::appendingComponent(kNotificationsFolder, uniqueObserverName());
    auto place = root_.openParent(macPath, "observe notifications");
    if (!place) return place.error();
    auto file = bindInFolder(socket.get(), place->directory.get(), place->name, 0666, macPath);
    if (!file && file.error().systemCode() == EADDRINUSE) continue;  // name taken: draw again
    if (!file) return file.error();
    return std::unique_ptr<NotificationObserver>(new HostedNotificationObserver(
        loop, std::move(place).value(), std::move(socket), *file));
  }
}

Status HostedNotificationCenter::post(const Notification& notification) {
  constexpr std::string_view kOperation = "post notification";
  auto bytes = plist::serialize(encode(notification), plist::Format::Binary);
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
  DIR* entries = listing.valid() ? ::fdopendir(listing.get()) : nullptr;
  if (!entries) return systemError(errno, kOperation, kNotificationsFolder);
  listing.release();  // the DIR owns it now
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(entries)) {
    if (entry->d_type == DT_SOCK || entry->d_type == DT_UNKNOWN) names.emplace_back(entry->d_name);
  }
  ::closedir(entries);

  UniqueFd sender(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sender.valid()) return systemError(errno, kOperation, kNotificationsFolder);
  ::setsockopt(sender.get(), SOL_SOCKET, SO_SNDTIMEO, &kPostTimeout, sizeof kPostTimeout);

  for (const std::string& name : names) {
    const std::string macPath = path::appendingComponent(kNotificationsFolder, name);
    auto socketFile = openSocketFile(folder->get(), name, macPath);
    if (!socketFile) continue;
    auto address = addressOfSocketFile(socketFile->get());
    ssize_t sent;
    do sent = ::sendto(sender.get(), bytes->data(), bytes->size(), MSG_NOSIGNAL, address.get(),
                       address.length);
    while (sent < 0 && errno == EINTR);
    // Nobody reads a refused socket any more. Any other failure (an observer
    // too slow to make room in time) costs that observer this notification.
    if (sent < 0 && errno == ECONNREFUSED) {
      struct stat status;
      if (::fstat(socketFile->get(), &status) == 0) {
        SocketFileIdentity stale{status.st_dev, status.st_ino};
        removeSocketFile(folder->get(), name, &stale);
      }
    }
  }
  return Status::success();
}

}  // namespace

std::unique_ptr<NotificationCenter> makeHostedNotificationCenter(const MachineRoot& root,
                                                                 FileSystem& files) {
  return std::make_unique<HostedNotificationCenter>(root, files);
}

}  // namespace platform::hosted
