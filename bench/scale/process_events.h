// The kernel's record of every process started and ended on the host
// (the proc connector, root only), kept while the object lives: what a
// program under measurement started, and how many of those ran at once,
// seen from outside without touching the program.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quilbench {

struct ProcessEvent {
  enum class Kind { Started, Ended };
  Kind kind;
  pid_t pid;
  pid_t parent;               // Started only
  std::uint64_t nanoseconds;  // the kernel's monotonic clock
};

// What one process did, from its start to its end.
struct ProcessTree {
  std::uint64_t started = 0;  // nanoseconds
  std::optional<std::uint64_t> ended;
  std::size_t children = 0;      // started by the process itself
  std::size_t descendants = 0;   // at any depth
  std::size_t peakChildren = 0;  // of its own, running at once
  std::size_t peakDescendants = 0;
  std::size_t running = 0;  // descendants not ended yet
};

class ProcessEvents {
 public:
  // None when the proc connector cannot be reached (not root, no kernel support).
  static std::unique_ptr<ProcessEvents> listen();
  ~ProcessEvents();
  ProcessEvents(const ProcessEvents&) = delete;
  ProcessEvents& operator=(const ProcessEvents&) = delete;

  // Events the kernel dropped because they came faster than they were read:
  // the counts are then a lower bound.
  bool lostSome() const { return lost_; }
  // The kernel's clock of the events, now.
  static std::uint64_t now();
  // Of the process `pid` that started at `startedFrom` or later, from the
  // events so far; none when its start was not seen. A busy host hands the
  // same number to many processes in a few minutes.
  std::optional<ProcessTree> treeOf(pid_t pid, std::uint64_t startedFrom) const;

 private:
  explicit ProcessEvents(int socket);
  void receive();

  int socket_;
  int stopFd_;
  std::atomic<bool> lost_{false};
  mutable std::mutex mutex_;
  std::vector<ProcessEvent> events_;
  std::thread reader_;
};

}  // namespace quilbench
