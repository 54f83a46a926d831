#include "bench/scale/time_spent.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>

namespace quilbench {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(1);
constexpr std::string_view kInAWaitForAChild = "do_wait";
constexpr std::string_view kInPoll = "do_sys_poll";

int openOf(pid_t pid, const std::string& file) {
  return ::open(("/proc/" + std::to_string(pid) + "/" + file).c_str(), O_RDONLY | O_CLOEXEC);
}

// The whole of a small /proc file, empty once the process is reaped.
std::string readAgain(int fd) {
  char text[4096];
  const ssize_t length = fd < 0 ? -1 : ::pread(fd, text, sizeof text, 0);
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// Of /proc/PID/stat: the state, the 3rd field, and utime and stime, the
// 14th and 15th, all after the command's ")".
struct Stat {
  char state = 0;
  double processorSeconds = -1;
};

Stat statIn(const std::string& stat) {
  const auto end = stat.rfind(')');
  if (end == std::string::npos || end + 2 >= stat.size()) return {};
  std::istringstream fields(stat.substr(end + 2));
  Stat read;
  std::string field;
  fields >> read.state;
  for (int skipped = 4; skipped < 14 && fields >> field; ++skipped) {
  }
  unsigned long long user = 0, system = 0;
  if (fields >> user >> system)
    read.processorSeconds =
        static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  return read;
}

}  // namespace

TimeSpent::TimeSpent(pid_t pid)
    : wchan_(openOf(pid, "wchan")),
      children_(openOf(pid, "task/" + std::to_string(pid) + "/children")),
      stat_(openOf(pid, "stat")),
      sampler_([this] { sample(); }) {}

TimeSpent::~TimeSpent() { stop(); }

void TimeSpent::stop() {
  stop_ = true;
  if (sampler_.joinable()) sampler_.join();
  for (int* fd : {&wchan_, &children_, &stat_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// Each interval counts as what was seen at its start: over thousands of
// them the sum is the time spent so, to within the machine's scheduling.
void TimeSpent::sample() {
  auto seenAt = std::chrono::steady_clock::now();
  bool heldUp = false;
  bool blocked = false;
  while (!stop_) {
    const std::string where = readAgain(wchan_);
    const auto now = std::chrono::steady_clock::now();
    const double interval = std::chrono::duration<double>(now - seenAt).count();
    if (heldUp) waitingSeconds_ += interval;
    if (blocked) blockedSeconds_ += interval;
    if (where.empty()) return;  // reaped
    heldUp = where == kInAWaitForAChild || (where == kInPoll && !readAgain(children_).empty());
    const Stat stat = statIn(readAgain(stat_));
    blocked = stat.state == 'D';
    if (stat.processorSeconds >= 0) processorSeconds_ = stat.processorSeconds;
    seenAt = now;
    std::this_thread::sleep_for(kInterval);
  }
}

}  // namespace quilbench
