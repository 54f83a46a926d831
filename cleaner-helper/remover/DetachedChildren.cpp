#include "cleaner-helper/remover/DetachedChildren.h"

#include <algorithm>

namespace cleaner {

platform::Status DetachedChildren::launch(std::string subject, std::string_view executable,
                                          const std::vector<std::string>& arguments) {
  forgetEnded();
  while (mustWaitBefore(subject)) waitForOldest();
  QUIL_ASSIGN_OR_RETURN(child, processes_.launch(executable, arguments));
  running_.push_back({std::move(subject), std::move(child)});
  return platform::Status::success();
}

void DetachedChildren::forgetEnded() {
  std::erase_if(running_, [](const Running& running) {
    const auto ended = running.child->poll();
    // One that cannot be asked about is not this run's to keep a slot for.
    return !ended || ended->has_value();
  });
}

bool DetachedChildren::mustWaitBefore(std::string_view subject) const {
  if (running_.empty()) return false;
  return running_.size() >= limit_ || std::ranges::any_of(running_, [&](const Running& running) {
           return running.subject == subject;
         });
}

void DetachedChildren::waitForOldest() {
  // Its status is not read, as for every child of this kind.
  static_cast<void>(running_.front().child->wait());
  running_.pop_front();
}

}  // namespace cleaner
