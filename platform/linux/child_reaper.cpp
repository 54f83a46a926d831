#include "platform/linux/child_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace platform::linuxos {
namespace {

using posix::UniqueFd;

bool reapedNow(ProcessId pid) {
  while (true) {
    pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
    if (reaped == pid) return true;
    // ECHILD: someone else reaped it; nothing left to do.
    if (reaped < 0 && errno == ECHILD) return true;
    if (reaped < 0 && errno == EINTR) continue;
    return false;
  }
}

struct Orphan {
  ProcessId pid;
  UniqueFd pidfd;  // readable once the child has ended
};

// One thread waits on the pidfds of every orphan. Never destroyed: the
// thread may still be waiting while the process exits.
class Reaper {
 public:
  static Reaper& shared() {
    static Reaper* reaper = new Reaper;
    return *reaper;
  }

  void adopt(ProcessId pid) {
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd.valid()) return;  // no such child any more
    std::lock_guard<std::mutex> lock(mutex_);
    // Without the thread the child stays a zombie until this process ends.
    if (!startThread()) return;
    arrivals_.push_back({pid, std::move(pidfd)});
    std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
  }

 private:
  bool startThread() {
    if (threadStarted_) return true;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0) return false;
    try {
      std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
      ::close(wakeFd_);
      wakeFd_ = -1;
      return false;
    }
    threadStarted_ = true;
    return true;
  }

  void run() {
    std::vector<Orphan> orphans;
    while (true) {
      std::vector<pollfd> descriptors{{wakeFd_, POLLIN, 0}};
      for (const Orphan& orphan : orphans) descriptors.push_back({orphan.pidfd.get(), POLLIN, 0});
      if (::poll(descriptors.data(), descriptors.size(), -1) < 0) continue;

      if (descriptors[0].revents & POLLIN) {
        std::uint64_t count;
        (void)!::read(wakeFd_, &count, sizeof count);
        std::lock_guard<std::mutex> lock(mutex_);
        std::move(arrivals_.begin(), arrivals_.end(), std::back_inserter(orphans));
        arrivals_.clear();
      }
      std::erase_if(orphans, [](const Orphan& orphan) { return reapedNow(orphan.pid); });
    }
  }

  std::mutex mutex_;
  bool threadStarted_ = false;
  int wakeFd_ = -1;
  std::vector<Orphan> arrivals_;
};

}  // namespace

void reapWhenDone(ProcessId pid) {
  if (reapedNow(pid)) return;
  Reaper::shared().adopt(pid);
}

}  // namespace platform::linuxos
