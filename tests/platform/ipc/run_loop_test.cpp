#include "platform/run_loop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::ErrorCode;
using platform::RunLoop;
using ::testing::ElementsAre;

RunLoop::TimePoint in(RunLoop::Duration duration) { return RunLoop::Clock::now() + duration; }

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    closeWriter();
    ::close(ends[0]);
  }
  int reader() const { return ends[0]; }
  void write(char byte) { EXPECT_EQ(::write(ends[1], &byte, 1), 1); }
  void closeWriter() {
    if (ends[1] >= 0) ::close(ends[1]);
    ends[1] = -1;
  }
  std::string drain() {
    std::string bytes;
    char byte;
    while (::read(ends[0], &byte, 1) == 1) bytes += byte;
    return bytes;
  }
  int ends[2] = {-1, -1};
};

class RunLoopTest : public ::testing::Test {
 protected:
  std::unique_ptr<RunLoop> loop_ = platform::makePollRunLoop();
  std::vector<std::string> events_;
};

TEST_F(RunLoopTest, TimersFireInTheOrderOfTheirDates) {
  loop_->addTimer(30ms, false, [&] { events_.push_back("30"); });
  loop_->addTimer(10ms, false, [&] { events_.push_back("10"); });
  loop_->addTimer(20ms, false, [&] { events_.push_back("20"); });
  loop_->addTimer(60ms, false, [&] { loop_->stop(); });
  loop_->runUntil(in(5s));
  EXPECT_THAT(events_, ElementsAre("10", "20", "30"));
}

TEST_F(RunLoopTest, TimersOfTheSameDateFireInTheOrderAdded) {
  for (const char* name : {"a", "b", "c"}) loop_->addTimer(0ms, false, [&, name] { events_.push_back(name); });
  loop_->runOnce(in(1s));
  EXPECT_THAT(events_, ElementsAre("a", "b", "c"));
}

TEST_F(RunLoopTest, OneShotTimerFiresOnce) {
  int fired = 0;
  loop_->addTimer(1ms, false, [&] { ++fired; });
  loop_->runUntil(in(50ms));
  EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopTest, RepeatingTimerFiresUntilRemoved) {
  int fired = 0;
  RunLoop::SourceId timer = 0;
  timer = loop_->addTimer(2ms, true, [&] {
    if (++fired < 3) return;
    loop_->removeSource(timer);
    loop_->stop();
  });
  loop_->runUntil(in(5s));
  EXPECT_EQ(fired, 3);
  loop_->runUntil(in(30ms));
  EXPECT_EQ(fired, 3);
}

TEST_F(RunLoopTest, RunUntilReturnsAtTheDeadline) {
  const auto deadline = in(30ms);
  loop_->runUntil(deadline);
  EXPECT_GE(RunLoop::Clock::now(), deadline);
}

TEST_F(RunLoopTest, RunOnceReturnsAfterServingWhatIsReady) {
  Pipe pipe;
  pipe.write('x');
  loop_->addDescriptorSource(pipe.reader(), [&] { events_.push_back(pipe.drain()); });
  loop_->addTimer(10s, false, [&] { events_.push_back("late"); });
  loop_->runOnce(in(10s));
  EXPECT_THAT(events_, ElementsAre("x"));
}

TEST_F(RunLoopTest, StopEndsOnlyTheInnermostRun) {
  loop_->addTimer(1ms, false, [&] {
    events_.push_back("outer timer");
    loop_->addTimer(1ms, false, [&] {
      events_.push_back("inner stop");
      loop_->stop();
    });
    loop_->runUntil(in(5s));
    events_.push_back("inner returned");
    // Served only if the outer run goes on.
    loop_->addTimer(1ms, false, [&] {
      events_.push_back("outer goes on");
      loop_->stop();
    });
  });
  loop_->runUntil(in(5s));
  EXPECT_THAT(events_, ElementsAre("outer timer", "inner stop", "inner returned", "outer goes on"));
}

TEST_F(RunLoopTest, NestedRunDoesNotReenterTheSourceBeingServed) {
  Pipe pipe;
  pipe.write('x');
  int entered = 0;
  loop_->addDescriptorSource(pipe.reader(), [&] {
    ++entered;
    // Nothing is read, so the pipe stays readable during the nested run.
    loop_->runUntil(in(20ms));
    pipe.drain();
  });
  loop_->runOnce(in(1s));
  EXPECT_EQ(entered, 1);
}

TEST_F(RunLoopTest, SourceRemovedDuringACallbackIsNotServedAgain) {
  Pipe first, second;
  first.write('1');
  second.write('2');
  RunLoop::SourceId firstSource = 0, secondSource = 0;
  // Whichever runs first removes both itself and the other.
  auto removeBoth = [&](const char* name) {
    events_.push_back(name);
    loop_->removeSource(firstSource);
    loop_->removeSource(secondSource);
  };
  firstSource = loop_->addDescriptorSource(first.reader(), [&] { removeBoth("first"); });
  secondSource = loop_->addDescriptorSource(second.reader(), [&] { removeBoth("second"); });
  loop_->runUntil(in(30ms));
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(RunLoopTest, TimerRemovedByAnEarlierTimerDoesNotFire) {
  RunLoop::SourceId later = 0;
  loop_->addTimer(0ms, false, [&] {
    events_.push_back("first");
    loop_->removeSource(later);
  });
  later = loop_->addTimer(0ms, false, [&] { events_.push_back("removed"); });
  loop_->runUntil(in(30ms));
  EXPECT_THAT(events_, ElementsAre("first"));
}

TEST_F(RunLoopTest, SourceMayRemoveItselfAndAddAnother) {
  Pipe pipe;
  pipe.write('x');
  RunLoop::SourceId source = 0;
  source = loop_->addDescriptorSource(pipe.reader(), [&] {
    std::string bytes = pipe.drain();
    loop_->removeSource(source);
    loop_->addTimer(0ms, false, [&, bytes] { events_.push_back("after " + bytes); });
  });
  loop_->runUntil(in(30ms));
  pipe.write('y');  // the removed source must not see this
  loop_->runUntil(in(30ms));
  EXPECT_THAT(events_, ElementsAre("after x"));
}

TEST_F(RunLoopTest, DescriptorSourceIsCalledOnDataAndOnHangUp) {
  Pipe pipe;
  loop_->addDescriptorSource(pipe.reader(), [&] {
    std::string bytes = pipe.drain();
    events_.push_back(bytes.empty() ? "hang-up" : bytes);
    if (bytes.empty()) loop_->stop();
  });
  loop_->addTimer(5ms, false, [&] { pipe.write('a'); });
  loop_->addTimer(20ms, false, [&] { pipe.closeWriter(); });
  loop_->runUntil(in(5s));
  EXPECT_THAT(events_, ElementsAre("a", "hang-up"));
}

TEST_F(RunLoopTest, DescriptorClosedUnderItsSourceDoesNotSpin) {
  Pipe pipe;
  int calls = 0;
  int reader = ::dup(pipe.reader());
  loop_->addDescriptorSource(reader, [&] { ++calls; });
  ::close(reader);
  loop_->runUntil(in(30ms));
  EXPECT_EQ(calls, 0);
}

TEST(InstalledRunLoopTest, InstallIsRefusedOnceALoopIsInstalled) {
  RunLoop& installed = RunLoop::current();  // by the tests' main

  const platform::Status again = RunLoop::install(platform::makePollRunLoop());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code(), ErrorCode::AlreadyExists);
  EXPECT_FALSE(again.error().localizedDescription().empty());

  const platform::Status none = RunLoop::install(nullptr);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().code(), ErrorCode::InvalidArgument);

  EXPECT_EQ(&RunLoop::current(), &installed);
}

// In a program of its own: this one has its loop installed by its main.
TEST(InstalledRunLoopDeathTest, CurrentBeforeInstallEndsTheProgramWithAMessage) {
  EXPECT_EXIT(::execl(RUN_LOOP_PROBE, RUN_LOOP_PROBE, static_cast<char*>(nullptr)),
              ::testing::KilledBySignal(SIGABRT), "before RunLoop::install");
}

}  // namespace
