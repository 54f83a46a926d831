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

#include <cstring>
#include <string>
#include <vector>

namespace quiltest {

class PortCrowd {
 public:
  PortCrowd(const std::string& hostSocketPath, const std::vector<uid_t>& users,
            size_t connectionsEach) {
    address_.sun_family = AF_UNIX;
    std::strncpy(address_.sun_path, hostSocketPath.c_str(), sizeof address_.sun_path - 1);
    // Laid out before fork(): the children allocate nothing.
    connections_.assign(connectionsEach, pollfd{-1, POLLIN, 0});
    for (uid_t user : users) {
      int ready[2];
      if (::pipe2(ready, O_CLOEXEC) != 0) return;
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(ready[0]);
        crowd(user, ready[1]);
      }
      ::close(ready[1]);
      char byte;
      const bool started = child > 0 && ::read(ready[0], &byte, 1) == 1;
      ::close(ready[0]);
      if (child > 0) children_.push_back(child);
      if (!started) return;
    }
    started_ = true;
  }
  ~PortCrowd() {
    for (pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }
  PortCrowd(const PortCrowd&) = delete;
  PortCrowd& operator=(const PortCrowd&) = delete;

  // Whether every user holds all its connections (as far as connect() goes:
  // the port may not have accepted them yet).
  bool started() const { return started_; }

 private:
  [[noreturn]] void crowd(uid_t user, int ready) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(1);
    for (pollfd& connection : connections_) {
      connection.fd = connectToPort();
      if (connection.fd < 0) ::_exit(1);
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
  bool started_ = false;
};

}  // namespace quiltest
