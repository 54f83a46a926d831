// What every run-loop backend promises (platform/run_loop.h), as one suite
// that each backend's test program instantiates with its loop.
#include "tests/platform/contract/run_loop_contract.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace quiltest {
namespace {

using namespace std::chrono_literals;
using platform::RunLoop;
using ::testing::Each;
using ::testing::ElementsAre;

// Far enough that a loop which sleeps until then fails the test plainly,
// and a prompt return is told apart with room to spare on a loaded machine.
constexpr RunLoop::Duration kFar = 30s;
constexpr RunLoop::Duration kPrompt = 10s;

// The date is fixed when this is evaluated, so a deadline kept in a variable also counts the time
// spent before the run begins.
RunLoop::TimePoint in(RunLoop::Duration duration) { return RunLoop::Clock::now() + duration; }

// A pipe whose ends are closed with it. The cases hold it as a local while the loop belongs to the
// fixture, so a source on its reader can still be registered after the descriptor is closed; the
// loop is not run again by then.
struct Pipe {
  Pipe() {
    EXPECT_EQ(::pipe(ends), 0);
    for (const int end : ends) {
      // A child process that inherited the write end would keep the pipe open, and closing it here
      // would then cause no hang-up.
      EXPECT_EQ(::fcntl(end, F_SETFD, FD_CLOEXEC), 0);
      // With blocking ends, drain() would stop the loop's thread once the pipe was empty, since it
      // reads until a read brings nothing.
      EXPECT_EQ(::fcntl(end, F_SETFL, O_NONBLOCK), 0);
    }
  }
  ~Pipe() {
    closeWriter();
    ::close(ends[0]);
  }
  int reader() const { return ends[0]; }
  void write(char byte) { EXPECT_EQ(::write(ends[1], &byte, 1), 1); }
  void closeWriter() {
    if (ends[1] >= 0) ::close(ends[1]);
    // The mark lets the destructor call this again after a test closed the writer itself; a second
    // close could hit a descriptor that has since been given the same number.
    ends[1] = -1;
  }
  // Ends on the first read that does not bring one byte, be it the end of the pipe or merely no
  // data yet. An empty result therefore means a hang-up only when the pipe was reported readable.
  std::string drain() {
    std::string bytes;
    char byte;
    while (::read(ends[0], &byte, 1) == 1) bytes += byte;
    return bytes;
  }
  int ends[2] = {-1, -1};
};

RunLoop::Duration timeToRun(const std::function<void()>& run) {
  const auto start = RunLoop::Clock::now();
  run();
  return RunLoop::Clock::now() - start;
}

// How long `run` takes when another thread does `wake` once the loop waits.
RunLoop::Duration timeToWake(const RunLoopBackend& backend, const std::function<void()>& run,
                             const std::function<void()>& wake) {
  // Must be taken here, on the thread that will run the loop, because it watches the thread that
  // calls it; taken inside the waker it would watch the waker.
  const std::function<void()> awaitSleeping = backend.watchThisThreadSleep();
  std::thread waker([&] {
    awaitSleeping();
    wake();
  });
  const auto taken = timeToRun(run);
  // The waker uses this function's locals by reference, so it has to end before they do. The time
  // is taken before the join and leaves out the waker's own ending.
  waker.join();
  return taken;
}

// The timers are added as 30, 10, 20, so serving them in the order added would show. The one at 60
// ms ends the run; the 5 s deadline only bounds a failure.
TEST_P(RunLoopContractTest, TimersFireInTheOrderOfTheirDates) {
  loop_->addTimer(30ms, false, [&] { events_.push_back("30"); });
  loop_->addTimer(10ms, false, [&] { events_.push_back("10"); });
  loop_->addTimer(20ms, false, [&] { events_.push_back("20"); });
  loop_->addTimer(60ms, false, [&] { loop_->stop(); });
  loop_->runUntil(in(5s));
  EXPECT_THAT(events_, ElementsAre("10", "20", "30"));
}

// A single turn has to serve all three, so this also fails if a turn stops after the first due
// timer.
TEST_P(RunLoopContractTest, TimersOfTheSameDateFireInTheOrderAdded) {
  for (const char* name : {"a", "b", "c"})
    loop_->addTimer(0ms, false, [&, name] { events_.push_back(name); });
  loop_->runOnce(in(1s));
  EXPECT_THAT(events_, ElementsAre("a", "b", "c"));
}

// Running for 50 ms after a 1 ms timer leaves many periods in which a wrong repeat would be
// counted.
TEST_P(RunLoopContractTest, OneShotTimerFiresOnce) {
  int fired = 0;
  loop_->addTimer(1ms, false, [&] { ++fired; });
  loop_->runUntil(in(50ms));
  EXPECT_EQ(fired, 1);
}

TEST_P(RunLoopContractTest, RepeatingTimerFiresUntilRemoved) {
  int fired = 0;
  RunLoop::SourceId timer = 0;
  // The callback captures the id by reference, as it is known only once addTimer returns. The
  // third firing removes the timer from within its own callback.
  timer = loop_->addTimer(2ms, true, [&] {
    if (++fired < 3) return;
    loop_->removeSource(timer);
    loop_->stop();
  });
  loop_->runUntil(in(5s));
  EXPECT_EQ(fired, 3);
  // Fifteen periods of 2 ms fit in this second run, so a timer that survived its removal would
  // raise the count above 3.
  loop_->runUntil(in(30ms));
  EXPECT_EQ(fired, 3);
}

// Guards against returning early, for instance when a backend rounds its wait down to whole
// milliseconds. The deadline is stored first so that the check uses the very date the loop was
// given.
TEST_P(RunLoopContractTest, RunUntilReturnsAtTheDeadline) {
  const auto deadline = in(30ms);
  loop_->runUntil(deadline);
  EXPECT_GE(RunLoop::Clock::now(), deadline);
}

// The wait for a condition, over the backend: it keeps the loop turning,
// looks at the condition between slices and ends within one of it; it
// ends at its deadline when the condition never holds, and serves nothing
// when it holds at once.
TEST_P(RunLoopContractTest, AWaitForAConditionEndsWithinASliceOfItOrAtItsDeadline) {
  int ticks = 0;
  const auto ticker = loop_->addTimer(10ms, true, [&] { ++ticks; });
  bool done = false;
  RunLoop::TimePoint doneAt;
  loop_->addTimer(300ms, false, [&] {
    done = true;
    doneAt = RunLoop::Clock::now();
  });
  EXPECT_TRUE(platform::runUntil(
      *loop_, [&] { return done; }, in(kFar)));
  // Measured from the callback that set the condition, so this is only how late the wait noticed
  // it: at most one slice, plus 100 ms of slack.
  EXPECT_LT(RunLoop::Clock::now() - doneAt, platform::kRunLoopSlice + 100ms);
  // A 10 ms ticker could fire about 30 times in the 300 ms before the condition holds; asking for
  // 10 leaves room for a slow machine.
  EXPECT_GE(ticks, 10) << "the wait held up the loop";
  // With the ticker gone and the one-shot timer spent, no source is left to wake the loop, so the
  // next wait has to end by its own deadline.
  loop_->removeSource(ticker);

  const auto deadline = in(50ms);
  const auto took = timeToRun([&] {
    EXPECT_FALSE(platform::runUntil(
        *loop_, [] { return false; }, deadline));
  });
  EXPECT_GE(RunLoop::Clock::now(), deadline);
  EXPECT_LT(took, kPrompt);

  // Ready at once, this call would run in the first turn, so an empty list afterwards shows that
  // the condition was looked at before the loop was turned.
  loop_->post([&] { events_.push_back("posted"); });
  EXPECT_TRUE(platform::runUntil(
      *loop_, [] { return true; }, in(kFar)));
  EXPECT_TRUE(events_.empty());
}

// The late timer falls due just before the turn's deadline, so a turn that kept waiting after
// serving the pipe would record it too.
TEST_P(RunLoopContractTest, RunOnceReturnsAfterServingWhatIsReady) {
  Pipe pipe;
  pipe.write('x');
  loop_->addDescriptorSource(pipe.reader(), [&] { events_.push_back(pipe.drain()); });
  loop_->addTimer(10s, false, [&] { events_.push_back("late"); });
  loop_->runOnce(in(10s));
  EXPECT_THAT(events_, ElementsAre("x"));
}

// The inner run is started from a timer callback of the outer one. If stop() reached both, the
// outer run would return as soon as that callback did, and the last timer would never be served.
TEST_P(RunLoopContractTest, StopEndsOnlyTheInnermostRun) {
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

// The source is ready for the whole 20 ms of the nested run, so a loop that did not mark it as
// being served would enter it again and again.
TEST_P(RunLoopContractTest, NestedRunDoesNotReenterTheSourceBeingServed) {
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

// Both pipes are readable before the run, so the loop may already have found both sources ready
// when the first is called. Which one comes first is left open, hence the check on the count
// alone. Neither pipe is drained, so a source left registered would be called again.
TEST_P(RunLoopContractTest, SourceRemovedDuringACallbackIsNotServedAgain) {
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

// Both timers are due in the same turn, so the removal must also hold for a timer the loop may
// already have picked out as due. The id is captured by reference and set before the loop runs.
TEST_P(RunLoopContractTest, TimerRemovedByAnEarlierTimerDoesNotFire) {
  RunLoop::SourceId later = 0;
  loop_->addTimer(0ms, false, [&] {
    events_.push_back("first");
    loop_->removeSource(later);
  });
  later = loop_->addTimer(0ms, false, [&] { events_.push_back("removed"); });
  loop_->runUntil(in(30ms));
  EXPECT_THAT(events_, ElementsAre("first"));
}

TEST_P(RunLoopContractTest, SourceMayRemoveItselfAndAddAnother) {
  Pipe pipe;
  pipe.write('x');
  RunLoop::SourceId source = 0;
  source = loop_->addDescriptorSource(pipe.reader(), [&] {
    std::string bytes = pipe.drain();
    // The callback goes on using its captures after this, so a backend has to keep the callable
    // alive until it returns, even though its source is gone.
    loop_->removeSource(source);
    loop_->addTimer(0ms, false, [&, bytes] { events_.push_back("after " + bytes); });
  });
  loop_->runUntil(in(30ms));
  pipe.write('y');  // the removed source must not see this
  loop_->runUntil(in(30ms));
  EXPECT_THAT(events_, ElementsAre("after x"));
}

TEST_P(RunLoopContractTest, DescriptorSourceIsCalledOnDataAndOnHangUp) {
  Pipe pipe;
  loop_->addDescriptorSource(pipe.reader(), [&] {
    std::string bytes = pipe.drain();
    events_.push_back(bytes.empty() ? "hang-up" : bytes);
    // A pipe whose writer is closed stays readable, so without this stop the source would be
    // called over and over until the deadline.
    if (bytes.empty()) loop_->stop();
  });
  loop_->addTimer(5ms, false, [&] { pipe.write('a'); });
  loop_->addTimer(20ms, false, [&] { pipe.closeWriter(); });
  loop_->runUntil(in(5s));
  EXPECT_THAT(events_, ElementsAre("a", "hang-up"));
}

TEST_P(RunLoopContractTest, DescriptorClosedUnderItsSourceDoesNotSpin) {
  Pipe pipe;
  int calls = 0;
  // A duplicate is registered and closed, so the Pipe's own reader stays open and its destructor
  // does not close one number twice. Nothing is ever written, so a call could only come from
  // taking the closed descriptor for a ready one.
  int reader = ::dup(pipe.reader());
  loop_->addDescriptorSource(reader, [&] { ++calls; });
  ::close(reader);
  loop_->runUntil(in(30ms));
  EXPECT_EQ(calls, 0);
}

TEST_P(RunLoopContractTest, PostedCallsRunOnTheLoopThreadInTheOrderPosted) {
  std::vector<std::thread::id> threads;
  std::thread poster([&] {
    for (const char* name : {"a", "b", "c"}) {
      loop_->post([&, name] {
        events_.push_back(name);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });
  // Joining first puts all three calls in the queue before the turn, which must then serve them
  // together. The vectors need no lock, as the calls run on this thread.
  poster.join();
  loop_->runOnce(in(kFar));
  EXPECT_THAT(events_, ElementsAre("a", "b", "c"));
  EXPECT_THAT(threads, Each(std::this_thread::get_id()));
}

// A turn serves the calls that were queued when it began. The first runs "a" and "b" and leaves
// the call that "a" added; the second runs that one.
TEST_P(RunLoopContractTest, CallPostedByAPostedCallRunsAtALaterTurn) {
  loop_->post([&] {
    events_.push_back("a");
    loop_->post([&] { events_.push_back("posted by a"); });
  });
  loop_->post([&] { events_.push_back("b"); });
  loop_->runOnce(in(kFar));
  EXPECT_THAT(events_, ElementsAre("a", "b"));

  // Pending, it is ready: the next turn does not wait for the deadline.
  EXPECT_LT(timeToRun([&] { loop_->runOnce(in(kFar)); }), kPrompt);
  EXPECT_THAT(events_, ElementsAre("a", "b", "posted by a"));
}

TEST_P(RunLoopContractTest, CallThatKeepsPostingItselfDoesNotStarveTimers) {
  int turns = 0;
  // The function captures itself by reference, and a copy is still queued when the run ends. That
  // copy must not run once this local is gone, so no turn may follow this case.
  std::function<void()> postAgain = [&] {
    ++turns;
    loop_->post(postAgain);
  };
  loop_->post(postAgain);
  loop_->addTimer(5ms, false, [&] {
    events_.push_back("timer");
    loop_->stop();
  });
  loop_->runUntil(in(kPrompt));
  EXPECT_THAT(events_, ElementsAre("timer"));
  EXPECT_GT(turns, 1);
}

// The nested run lasts 30 ms and serves the 1 ms timer, but neither "b", already queued, nor the
// call "a" has just posted. "b" then follows in the same outer turn once "a" returns, and the
// other waits for the next turn.
TEST_P(RunLoopContractTest, NestedRunInAPostedCallServesTimersButHoldsLaterPostedCalls) {
  loop_->post([&] {
    events_.push_back("a");
    loop_->post([&] { events_.push_back("posted by a"); });
    loop_->addTimer(1ms, false, [&] { events_.push_back("timer"); });
    loop_->runUntil(in(30ms));
    events_.push_back("a returned");
  });
  loop_->post([&] { events_.push_back("b"); });
  loop_->runOnce(in(kFar));
  EXPECT_THAT(events_, ElementsAre("a", "timer", "a returned", "b"));
  // Held, not dropped, and still ready though the nested run took its wake.
  EXPECT_LT(timeToRun([&] { loop_->runOnce(in(kFar)); }), kPrompt);
  EXPECT_THAT(events_, ElementsAre("a", "timer", "a returned", "b", "posted by a"));
}

TEST_P(RunLoopContractTest, StopPostedFromAnotherThreadEndsABlockedRun) {
  const auto taken = timeToWake(
      GetParam(), [&] { loop_->runUntil(in(kFar)); }, [&] { loop_->post([&] { loop_->stop(); }); });
  EXPECT_LT(taken, kPrompt);
}

// No source is registered, so the wake-up alone can end the turn before its 30 s deadline.
TEST_P(RunLoopContractTest, WakeUpFromAnotherThreadEndsABlockedRunOnce) {
  const auto taken = timeToWake(
      GetParam(), [&] { loop_->runOnce(in(kFar)); }, [&] { loop_->wakeUp(); });
  EXPECT_LT(taken, kPrompt);
}

TEST_P(RunLoopContractTest, WakeUpBeforeTheWaitEndsTheNextWait) {
  // The join places the wake-up wholly before the wait, so the loop has to remember it; one that
  // only interrupts a sleep in progress would lose it.
  std::thread([&] { loop_->wakeUp(); }).join();
  EXPECT_LT(timeToRun([&] { loop_->runOnce(in(kFar)); }), kPrompt);
}

TEST_P(RunLoopContractTest, PostsFromManyThreadsRunOnceEachInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kPostsEach = 250;
  // Touched only by the posted calls, on the loop's thread.
  std::vector<std::vector<int>> ran(kThreads);
  int total = 0;
  std::vector<std::thread> posters;
  for (int thread = 0; thread < kThreads; ++thread) {
    posters.emplace_back([&, thread] {
      for (int i = 0; i < kPostsEach; ++i) {
        loop_->post([&, thread, i] {
          ran[thread].push_back(i);
          ++total;
        });
      }
    });
  }
  const auto deadline = in(kFar);
  // One turn may serve any part of the 1000 calls, so turns are repeated until all have run. The
  // count is read and raised on this thread only, and the deadline ends the loop if calls are
  // lost.
  while (total < kThreads * kPostsEach && RunLoop::Clock::now() < deadline)
    loop_->runOnce(deadline);
  for (auto& poster : posters) poster.join();
  loop_->runOnce(in(20ms));  // a call run twice would show now

  std::vector<int> inOrder(kPostsEach);
  std::iota(inOrder.begin(), inOrder.end(), 0);
  // Each thread's list must be exactly 0 to 249, which catches a lost, repeated or reordered call.
  // How the threads' calls interleave is left open.
  EXPECT_THAT(ran, Each(inOrder));
}

}  // namespace
}  // namespace quiltest
