// Children that a run starts once per person and does not wait for one by
// one: on a Mac of a thousand people they would otherwise all run at once,
// or each hold the run up in turn. Each is still started at the point of
// the run where it belongs, in order, and none is dropped; a start only
// waits, oldest first, for earlier children to end while too many run, or
// while one started for the same subject (the file it edits) still runs,
// so that the edits of one file keep their order. Their exit statuses are
// never read. A run that must have them ended by some step waits for them
// all there; one that leaves them running leaves them to the platform.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/result.h"

namespace cleaner {

// Each child is a short "sudo" and "defaults". On 15 cores busy with other
// work, 2 000 of them took 8.4 s one at a time, 1.9 s eight at once, 1.4 s
// sixteen and 1.2 s thirty-two at once: past sixteen they mostly contend for
// the cores with the run that starts them.
inline constexpr std::size_t kChildrenAtOnce = 16;

class BoundedChildren {
 public:
  BoundedChildren(platform::Processes& processes, std::size_t limit)
      : processes_(processes), limit_(limit) {}
  BoundedChildren(const BoundedChildren&) = delete;
  BoundedChildren& operator=(const BoundedChildren&) = delete;
  // The children still running are left to the platform, which reaps them.
  ~BoundedChildren() = default;

  // The failure to start it, which takes no place.
  platform::Status launch(std::string subject, std::string_view executable,
                          const std::vector<std::string>& arguments);

  // Returns once every child started so far has ended, with the failures
  // to wait for one or to ask about it since the last call, as they came.
  std::vector<platform::Error> waitForAll();

  std::size_t running() const { return running_.size(); }

 private:
  struct Running {
    std::string subject;
    std::unique_ptr<platform::ChildProcess> child;
  };

  void forgetEnded();
  bool mustWaitBefore(std::string_view subject) const;
  void waitForOldest();

  platform::Processes& processes_;
  const std::size_t limit_;
  std::deque<Running> running_;  // oldest first
  std::vector<platform::Error> failedWaits_;
};

}  // namespace cleaner
