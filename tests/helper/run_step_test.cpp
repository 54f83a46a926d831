// The steps of a run's end as they travel, and the pace at which the helper
// announces them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cleaner-helper/service/RunStepAnnouncer.h"
#include "protocol/RunStep.h"

namespace {

namespace plist = platform::plist;
using cleaner::RunStep;
using cleaner::RunStepFrom;
using cleaner::UserInfoOf;
using namespace std::chrono_literals;
using ::testing::ElementsAreArray;

TEST(RunStepTest, EveryStepComesBackAsItWasSent) {
  // The values sit at the edges of what must survive the trip: a path with a comma, a semicolon
  // and spaces, a single person counted 1 of 1, and a count in the thousands.
  const RunStep steps[] = {
      {.kind = RunStep::Kind::ChoosingOwner},
      RunStep::handOver(RunStep::Component::BrowserPlugins, "/Applications/Korvath Perusa.app"),
      RunStep::handOver(RunStep::Component::ExcelAddIn, "/Applications/Q, with; marks.app"),
      {.kind = RunStep::Kind::SharedLeftovers},
      RunStep::personCleanUp("alice", 1, 1),
      RunStep::personCleanUp("Shared", 2999, 3000),
      {.kind = RunStep::Kind::SelfRemoval},
  };
  for (const RunStep& step : steps) {
    const auto received = RunStepFrom(UserInfoOf(step));
    // Stops before the dereference below when a step did not come back.
    ASSERT_TRUE(received.has_value()) << "step kind " << static_cast<int>(step.kind);
    EXPECT_EQ(*received, step);
  }
}

TEST(RunStepTest, WhatTheHelperDoesNotSendIsNoStep) {
  // Shows what a reader has to turn down: a missing or unknown step, a step of the wrong type, a
  // missing field and an unknown component. The index counts from 1 up to the count, so 0 of 3 and
  // 4 of 3 both fail, and it must be an integer, so "1" and true fail as well.
  const plist::Dictionary infos[] = {
      {},
      {{"step", "sleeping"}},
      {{"step", 3}},
      {{"step", "handOver"}, {"component", "browserPlugins"}},
      {{"step", "handOver"}, {"component", "kitchenSink"}, {"appPath", "/A.app"}},
      {{"step", "personCleanUp"}, {"user", "alice"}, {"index", 0}, {"count", 3}},
      {{"step", "personCleanUp"}, {"user", "alice"}, {"index", 4}, {"count", 3}},
      {{"step", "personCleanUp"}, {"user", "alice"}, {"index", "1"}, {"count", 3}},
      {{"step", "personCleanUp"}, {"user", "alice"}, {"index", true}, {"count", 3}},
      {{"step", "personCleanUp"}, {"index", 1}, {"count", 3}},
  };
  for (std::size_t i = 0; i < std::size(infos); ++i)
    EXPECT_FALSE(RunStepFrom(infos[i]).has_value()) << "case " << i;
}

class SteppedClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return now_; }
  platform::CalendarDate localDate(std::chrono::system_clock::time_point) const override {
    return {};
  }
  // A negative step sets the clock back, which the last test relies on.
  void advance(std::chrono::milliseconds by) { now_ += by; }

 private:
  // 480000 hours are 20000 days after the epoch, so setting the clock back a second still leaves a
  // time well past zero.
  std::chrono::system_clock::time_point now_{std::chrono::hours(480000)};
};

// The people whose clean-up was announced, when each takes `perPerson`.
std::vector<std::int64_t> announcedPeople(std::int64_t people,
                                          std::chrono::milliseconds perPerson) {
  SteppedClock clock;
  std::vector<std::int64_t> announced;
  RunStepAnnouncer announcer(clock, [&](const RunStep& step) { announced.push_back(step.index); });
  // Time moves on after each announcement, so person n is offered at (n - 1) * perPerson after the
  // start.
  for (std::int64_t person = 1; person <= people; ++person) {
    announcer.announce(RunStep::personCleanUp("someone", person, people));
    clock.advance(perPerson);
  }
  return announced;
}

TEST(RunStepAnnouncerTest, PeopleAreAnnouncedAFewTimesASecondFirstAndLastAlways) {
  // People are held back until 250 ms have passed since the last one posted. With 10 people at 100
  // ms each, 1 goes at 0, 2 and 3 come too early, 4 goes at 300, then 7 and 10. An eleventh comes
  // only 100 ms after the tenth but is the last, so it goes too. Exactly 250 ms is long enough, as
  // the final row shows.
  const struct Case {
    std::int64_t people;
    std::chrono::milliseconds perPerson;
    std::vector<std::int64_t> announced;
  } cases[] = {
      {3000, 0ms, {1, 3000}},         {1, 0ms, {1}},
      {5, 300ms, {1, 2, 3, 4, 5}},    {10, 100ms, {1, 4, 7, 10}},
      {11, 100ms, {1, 4, 7, 10, 11}}, {4, 250ms, {1, 2, 3, 4}},
  };
  for (const Case& test : cases) {
    EXPECT_THAT(announcedPeople(test.people, test.perPerson), ElementsAreArray(test.announced))
        << test.people << " people, " << test.perPerson.count() << " ms each";
  }
  // A large machine: at most one a quarter second over its whole clean-up.
  const auto thousands = announcedPeople(3000, 10ms);
  // The bound is 30000 ms / 250 + 2 = 122, where the 2 leaves room for the first and the last
  // person.
  EXPECT_LE(thousands.size(), 3000u * 10 / 250 + 2);
  EXPECT_EQ(thousands.front(), 1);
  EXPECT_EQ(thousands.back(), 3000);
}

TEST(RunStepAnnouncerTest, OtherStepsAndAClockSetBackAreNeverHeldBack) {
  SteppedClock clock;
  std::vector<RunStep> posted;
  RunStepAnnouncer announcer(clock, [&](const RunStep& step) { posted.push_back(step); });
  const RunStep steps[] = {
      RunStep::personCleanUp("alice", 1, 3),
      RunStep::handOver(RunStep::Component::PrintComponents, "/Applications/A.app"),
      {.kind = RunStep::Kind::SelfRemoval},
  };
  // The clock stands still here, so the two steps after alice's come 0 ms later and pass because
  // the limit is for people alone.
  for (const RunStep& step : steps) announcer.announce(step);
  EXPECT_THAT(posted, ElementsAreArray(steps));

  clock.advance(-1s);
  // Bob is 2 of 3, neither first nor last, so only the handling of a clock set back can let him
  // through.
  announcer.announce(RunStep::personCleanUp("bob", 2, 3));
  EXPECT_EQ(posted.size(), 4u) << "a clock set back would hold every person back";
}

}  // namespace
