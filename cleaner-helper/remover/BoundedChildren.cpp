#include "cleaner-helper/remover/BoundedChildren.h"

#include <algorithm>
#include <utility>

namespace cleaner {

platform::Status BoundedChildren::launch(std::string subject, std::string_view executable,
                                         const std::vector<std::string>& arguments) {
  forgetEnded();
  while (mustWaitBefore(subject)) waitForOldest();
  QUIL_ASSIGN_OR_RETURN(child, processes_.launch(executable, arguments));
  running_.push_back({std::move(subject), std::move(child)});
  return platform::Status::success();
}

std::vector<platform::Error> BoundedChildren::waitForAll() {
  while (!running_.empty()) waitForOldest();
  return std::exchange(failedWaits_, {});
}

void BoundedChildren::forgetEnded() {
  std::erase_if(running_, [this](const Running& running) {
    const auto ended = running.child->poll();
    // One that cannot be asked about is not this run's to keep a slot for.
    if (!ended) failedWaits_.push_back(ended.error());
    return !ended || ended->has_value();
  });
}

bool BoundedChildren::mustWaitBefore(std::string_view subject) const {
  if (running_.empty()) return false;
  return running_.size() >= limit_ || std::ranges::any_of(running_, [&](const Running& running) {
           return running.subject == subject;
         });
}

void BoundedChildren::waitForOldest() {
  // Its status is not read, as for every child of this kind.
  if (const auto ended = running_.front().child->wait(); !ended)
    failedWaits_.push_back(ended.error());
  running_.pop_front();
}

}  // namespace cleaner
