// Announces the steps of a served run's end, at a pace that the sockets of
// every observer on a machine of thousands of people can take: a person's
// clean-up goes out at most once per interval, but always for the first and
// the last person; every other step, of which a run has a handful, goes out
// as it comes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/clock.h"
#include "protocol/RunStep.h"

inline constexpr std::chrono::milliseconds kPersonStepInterval{250};

class RunStepAnnouncer {
 public:
  using Post = std::function<void(const cleaner::RunStep&)>;
  // `clock` must outlive this.
  RunStepAnnouncer(const platform::Clock& clock, Post post)
      : clock_(clock), post_(std::move(post)) {}

  void announce(const cleaner::RunStep& step);

 private:
  const platform::Clock& clock_;
  const Post post_;
  std::optional<std::chrono::system_clock::time_point> lastPosted_;
};
