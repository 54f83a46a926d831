/*
 * Records the start and end of every process on the host from the kernel's proc connector, and
 * rebuilds from that record the tree below one process. listen() opens and subscribes the socket;
 * a reader thread then adds events to a list until the destructor stops it. treeOf replays the
 * list under the same mutex, so it can be asked while the reader runs. A caller takes now() before
 * it starts a process and passes it on with the pid, as pids are used again.
 */
#include "bench/scale/process_events.h"

#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

namespace quilbench {
namespace {

// A busy host starts thousands of processes a second besides ours.
constexpr int kReceiveBuffer = 64 << 20;

// Builds one netlink message that holds a connector message, which in turn holds the request to
// listen. Answers true only if the whole of it was sent.
bool subscribe(int socket) {
  constexpr std::size_t kBodySize = sizeof(cn_msg) + sizeof(proc_cn_mcast_op);
  alignas(nlmsghdr) char request[NLMSG_SPACE(kBodySize)] = {};
  auto* header = reinterpret_cast<nlmsghdr*>(request);
  header->nlmsg_len = NLMSG_LENGTH(kBodySize);
  header->nlmsg_pid = static_cast<__u32>(getpid());
  header->nlmsg_type = NLMSG_DONE;
  auto* message = static_cast<cn_msg*>(NLMSG_DATA(header));
  message->id.idx = CN_IDX_PROC;
  message->id.val = CN_VAL_PROC;
  message->len = sizeof(proc_cn_mcast_op);
  const proc_cn_mcast_op listen = PROC_CN_MCAST_LISTEN;
  std::memcpy(message->data, &listen, sizeof listen);
  return send(socket, request, header->nlmsg_len, 0) == static_cast<ssize_t>(header->nlmsg_len);
}

}  // namespace

// Answers null when the socket cannot be opened, bound or subscribed, as without the needed
// rights; callers then do without process counts.
std::unique_ptr<ProcessEvents> ProcessEvents::listen() {
  const int fd = socket(PF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR);
  if (fd < 0) return nullptr;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = CN_IDX_PROC;
  address.nl_pid = static_cast<__u32>(getpid());
  // The result is not checked: if the kernel refuses the larger buffer, listening goes on with the
  // default one and may lose more events.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBuffer, sizeof kReceiveBuffer);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !subscribe(fd)) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ProcessEvents>(new ProcessEvents(fd));
}

ProcessEvents::ProcessEvents(int socket)
    : socket_(socket), stopFd_(eventfd(0, EFD_CLOEXEC)), reader_([this] { receive(); }) {}

ProcessEvents::~ProcessEvents() {
  // Wakes the reader, which waits in poll without a time limit. The descriptors are closed only
  // after the join, as the reader uses both until then.
  const std::uint64_t one = 1;
  (void)!write(stopFd_, &one, sizeof one);
  reader_.join();
  close(stopFd_);
  close(socket_);
}

void ProcessEvents::receive() {
  alignas(nlmsghdr) char buffer[16384];
  while (true) {
    pollfd descriptors[] = {{socket_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (poll(descriptors, 2, -1) < 0) continue;
    if (descriptors[1].revents & POLLIN) return;
    // Does not block even if poll woke for an error and no message is there; a blocked reader
    // would miss the stop signal.
    ssize_t received = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received < 0) {
      // The kernel reports ENOBUFS when the buffer overflowed and events were dropped. Reading
      // goes on, and the counts become lower bounds.
      if (errno == ENOBUFS) lost_ = true;
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    int length = static_cast<int>(received);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
      const auto* message = static_cast<const cn_msg*>(NLMSG_DATA(header));
      const auto* event = reinterpret_cast<const proc_event*>(message->data);
      // Threads come as forks and exits too; only whole processes count.
      if (event->what == proc_event::PROC_EVENT_FORK &&
          event->event_data.fork.child_pid == event->event_data.fork.child_tgid) {
        events_.push_back({ProcessEvent::Kind::Started, event->event_data.fork.child_tgid,
                           event->event_data.fork.parent_tgid, event->timestamp_ns});
      } else if (event->what == proc_event::PROC_EVENT_EXIT &&
                 event->event_data.exit.process_pid == event->event_data.exit.process_tgid) {
        events_.push_back({ProcessEvent::Kind::Ended, event->event_data.exit.process_tgid, 0,
                           event->timestamp_ns});
      }
    }
  }
}

// Uses the monotonic clock, as the kernel's event times do, so that treeOf can compare the two.
std::uint64_t ProcessEvents::now() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(time.tv_nsec);
}

// Replays the events in the order they came in. If 100 starts 101 and 101 starts 102, the tree of
// 100 has one child and two descendants. Answers none if no start of the pid was recorded at or
// after startedFrom.
std::optional<ProcessTree> ProcessEvents::treeOf(pid_t pid, std::uint64_t startedFrom) const {
  std::lock_guard<std::mutex> lock(mutex_);
  ProcessTree tree;
  bool seen = false;
  // Running members of the tree; a pid leaves the set when it ends, so a
  // number the kernel hands out again later belongs to whoever forks it.
  std::set<pid_t> children, others;
  for (const ProcessEvent& event : events_) {
    if (!seen) {
      if (event.kind == ProcessEvent::Kind::Started && event.pid == pid &&
          event.nanoseconds >= startedFrom) {
        seen = true;
        tree.started = event.nanoseconds;
      }
      continue;
    }
    if (event.kind == ProcessEvent::Kind::Started) {
      if (event.parent == pid) {
        children.insert(event.pid);
        ++tree.children;
      } else if (children.count(event.parent) || others.count(event.parent)) {
        others.insert(event.pid);
      } else {
        continue;
      }
      ++tree.descendants;
      tree.peakChildren = std::max(tree.peakChildren, children.size());
      tree.peakDescendants = std::max(tree.peakDescendants, children.size() + others.size());
      continue;
    }
    // The replay goes on after the process itself has ended, as its descendants may outlive it and
    // start more.
    if (event.pid == pid) {
      tree.ended = event.nanoseconds;
      continue;
    }
    children.erase(event.pid);
    others.erase(event.pid);
  }
  if (!seen) return std::nullopt;
  // Whatever has not ended by the last recorded event counts as still running.
  tree.running = children.size() + others.size();
  return tree;
}

}  // namespace quilbench
