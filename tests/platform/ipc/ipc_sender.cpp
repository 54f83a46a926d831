// A message-port client for the sender-identity tests, built unsigned and
// signed from this one source.
//
//   send PORT ID PAYLOAD                  through the platform's message ports
//   send-protected PORT ID PAYLOAD        the same, its memory kept from its
//                                         user's other processes first
//   dlopen-send LIBRARY PORT ID PAYLOAD   the same, after dlopen(LIBRARY)
//   send-leaky SOCKET ID PAYLOAD          raw, without close-on-exec
//   send-then-exec SOCKET ID PAYLOAD PROGRAM ARGS...
//   send-dup-then-exec SOCKET ID PAYLOAD PROGRAM ARGS...
//                                         raw, then execv() PROGRAM; the dup
//                                         variant keeps a copy of the
//                                         connection open across the exec
//   sleep                                 waits to be ended
//
// SOCKET is the socket's host path; the raw forms stay connected until the
// port closes the connection.
#include <dlfcn.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hosted/message_port_wire.h"
#include "platform/message_port.h"
#include "platform/platform.h"

namespace {

int connectRaw(const char* socketPath, bool closeOnExec) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | (closeOnExec ? SOCK_CLOEXEC : 0), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath, sizeof address.sun_path - 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  return fd;
}

void writeFrame(int fd, const char* id, const std::string& payload) {
  std::string frame = platform::hosted::encodeMessageHeader(
      {static_cast<std::int32_t>(std::atol(id)), static_cast<std::uint32_t>(payload.size())});
  frame += payload;
  if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
    std::perror("write");
    std::exit(1);
  }
}

void awaitClose(int fd) {
  pollfd closed{fd, POLLIN, 0};
  ::poll(&closed, 1, 10000);
}

int sendThroughPort(const char* port, const char* id, const char* payload) {
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) return 1;
  auto sent = (*machine)->services().messagePorts.send(
      port, static_cast<std::int32_t>(std::atol(id)), payload,
      {std::chrono::seconds(5), std::chrono::seconds(5)}, (*machine)->services().runLoop);
  if (!sent) std::fprintf(stderr, "%s\n", sent.error().localizedDescription().c_str());
  return sent ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sleep") {
    ::sleep(30);
    return 0;
  }
  if (mode == "send" && argc == 5) return sendThroughPort(argv[2], argv[3], argv[4]);
  if (mode == "send-protected" && argc == 5) {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return sendThroughPort(argv[2], argv[3], argv[4]);
  }
  if (mode == "dlopen-send" && argc == 6) {
    if (!::dlopen(argv[2], RTLD_NOW)) {
      std::fprintf(stderr, "%s\n", ::dlerror());
      return 1;
    }
    return sendThroughPort(argv[3], argv[4], argv[5]);
  }
  if (mode == "send-leaky" && argc == 5) {
    int fd = connectRaw(argv[2], false);
    writeFrame(fd, argv[3], argv[4]);
    awaitClose(fd);
    return 0;
  }
  if ((mode == "send-then-exec" || mode == "send-dup-then-exec") && argc >= 6) {
    int fd = connectRaw(argv[2], true);
    writeFrame(fd, argv[3], argv[4]);
    // A copy without close-on-exec survives the exec.
    if (mode == "send-dup-then-exec" && ::dup(fd) < 0) {
      std::perror("dup");
      return 1;
    }
    ::execv(argv[5], argv + 5);
    std::perror("execv");
    return 1;
  }
  std::fprintf(stderr, "usage: see the top of ipc_sender.cpp\n");
  return 64;
}
