// Whether a thread of this process sleeps in the kernel, as a run loop does
// while it waits, from the thread's state in /proc.
#pragma once

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace quiltest {

// Called on a thread: what another thread calls to return once that thread
// sleeps (or after a while, so that a thread which never sleeps cannot hang
// the caller).
inline std::function<void()> watchThisThreadSleep() {
  const std::string path = "/proc/self/task/" + std::to_string(::gettid()) + "/stat";
  return [path] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (; std::chrono::steady_clock::now() < giveUp; std::this_thread::yield()) {
      std::ifstream stat(path);
      const std::string fields{std::istreambuf_iterator<char>(stat), {}};
      // The state follows the command name, which is in parentheses.
      const auto nameEnd = fields.rfind(')');
      if (nameEnd != std::string::npos && nameEnd + 2 < fields.size() && fields[nameEnd + 2] == 'S')
        return;
    }
  };
}

}  // namespace quiltest
