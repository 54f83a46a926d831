// Children that are not waited for, which a run starts once per person: on
// a Mac of a thousand people they would otherwise all run at once. Each is
// still started at the point of the run where it belongs, in order, none
// is dropped and their exit statuses are never read; a start only waits,
// oldest first, for earlier children to end while too many run, or while
// one started for the same subject (the file it edits) still runs.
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

// Each child is a short "sudo" and "defaults"; more at once than this only
// contend for the cores.
inline constexpr std::size_t kDetachedChildrenAtOnce = 16;

class DetachedChildren {
 public:
  DetachedChildren(platform::Processes& processes, std::size_t limit)
      : processes_(processes), limit_(limit) {}
  DetachedChildren(const DetachedChildren&) = delete;
  DetachedChildren& operator=(const DetachedChildren&) = delete;
  // The children still running are left to the platform, which reaps them.
  ~DetachedChildren() = default;

  platform::Status launch(std::string subject, std::string_view executable,
                          const std::vector<std::string>& arguments);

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
};

}  // namespace cleaner
