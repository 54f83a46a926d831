// Users crowding a message port: for each user a child that has become that
// user and keeps its connections to the port open without sending a byte,
// opening a new one whenever the port closes one. Needs root.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace quiltest {

class PortCrowd {
 public:
  // Starts at once; each child connects as soon as the port is there.
  PortCrowd(const std::string& hostSocketPath, const std::vector<uid_t>& users,
            size_t connectionsEach) {
    address_.sun_family = AF_UNIX;
    std::strncpy(address_.sun_path, hostSocketPath.c_str(), sizeof address_.sun_path - 1);
    // Laid out before fork(): the children allocate nothing.
    connections_.assign(connectionsEach, pollfd{-1, POLLIN, 0});
    for (uid_t user : users) {
      int ready[2];
      if (::pipe2(ready, O_CLOEXEC) != 0) continue;
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(ready[0]);
        crowd(user, ready[1]);
      }
      ::close(ready[1]);
      if (child < 0) {
        ::close(ready[0]);
        continue;
      }
      children_.push_back(child);
      notStarted_.push_back({ready[0], POLLIN, 0});
    }
    failedToStart_ = children_.size() != users.size();
  }
  ~PortCrowd() {
    for (pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    for (const pollfd& ready : notStarted_) ::close(ready.fd);
  }
  PortCrowd(const PortCrowd&) = delete;
  PortCrowd& operator=(const PortCrowd&) = delete;

  // Whether every user held all its connections within `limit` (as far as
  // connect() goes: the port may not have accepted them yet).
  bool awaitStarted(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!failedToStart_ && !notStarted_.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (::poll(notStarted_.data(), notStarted_.size(), std::max<int>(0, left.count())) <= 0)
        return false;
      for (size_t i = notStarted_.size(); i-- > 0;) {
        if (notStarted_[i].revents == 0) continue;
        char byte;
        failedToStart_ |= ::read(notStarted_[i].fd, &byte, 1) != 1;
        ::close(notStarted_[i].fd);
        notStarted_.erase(notStarted_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    return !failedToStart_;
  }

 private:
  [[noreturn]] void crowd(uid_t user, int ready) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(1);
    for (pollfd& connection : connections_) {
      while ((connection.fd = connectToPort()) < 0) ::usleep(10000);
    }
    if (::write(ready, "x", 1) != 1) ::_exit(1);
    while (true) {
      ::poll(connections_.data(), connections_.size(), 100);
      for (pollfd& connection : connections_) {
        if (connection.fd >= 0 && connection.revents == 0) continue;
        if (connection.fd >= 0) ::close(connection.fd);  // closed by the port
        connection.fd = connectToPort();
      }
    }
  }

  int connectToPort() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0)
      return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }

  sockaddr_un address_{};
  std::vector<pollfd> connections_;
  std::vector<pid_t> children_;
  std::vector<pollfd> notStarted_;  // each child's end of its ready pipe
  bool failedToStart_ = false;
};

}  // namespace quiltest
