#include "cleaner-helper/service/RunStepAnnouncer.h"

void RunStepAnnouncer::announce(const cleaner::RunStep& step) {
  const auto now = clock_.now();
  // A clock set back meanwhile does not silence the rest of the run.
  if (step.kind == cleaner::RunStep::Kind::PersonCleanUp && step.index != 1 &&
      step.index != step.count && lastPosted_ && now >= *lastPosted_ &&
      now - *lastPosted_ < kPersonStepInterval)
    return;
  lastPosted_ = now;
  post_(step);
}
