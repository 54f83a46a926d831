// The window's run loop keeps the promises of every run loop, and it is
// Qt's event loop: the loop's waits serve the window's events, and a nested
// Qt loop (a modal alert) serves the loop's sources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/QtRunLoop.h"
#include "tests/platform/contract/run_loop_contract.h"
#include "tests/support/thread_sleep.h"

namespace quiltest {
namespace {

using namespace std::chrono_literals;
using platform::RunLoop;
using ::testing::ElementsAre;

INSTANTIATE_TEST_SUITE_P(Qt, RunLoopContractTest,
                         ::testing::Values(RunLoopBackend{&makeQtRunLoop, &watchThisThreadSleep}));

RunLoop::TimePoint in(RunLoop::Duration duration) { return RunLoop::Clock::now() + duration; }

TEST(QtRunLoopTest, TheLoopsWaitsServeQtsOwnTimersAndQueuedCalls) {
  const auto loop = makeQtRunLoop();
  int ticks = 0;
  QTimer qtTimer;
  QObject::connect(&qtTimer, &QTimer::timeout, [&] { ++ticks; });
  qtTimer.start(10);
  loop->runUntil(in(120ms));
  EXPECT_GE(ticks, 5) << "a wait of the launcher must keep the window alive";

  std::vector<std::string> events;
  QObject context;
  QMetaObject::invokeMethod(
      &context, [&] { events.push_back("queued"); }, Qt::QueuedConnection);
  loop->addTimer(30ms, false, [&] { events.push_back("loop timer"); });
  loop->runOnce(in(5s));
  loop->runOnce(in(5s));
  EXPECT_THAT(events, ElementsAre("queued", "loop timer"));
}

// As the running check's alert runs inside its timer's callback.
TEST(QtRunLoopTest, ANestedQtLoopInACallbackServesTheLoopsOtherSources) {
  const auto loop = makeQtRunLoop();
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  std::vector<std::string> events;
  loop->addDescriptorSource(pipeEnds[0], [&] {
    char byte;
    if (::read(pipeEnds[0], &byte, 1) == 1) events.push_back("descriptor");
  });
  loop->addTimer(1ms, false, [&] {
    events.push_back("alert opens");
    QEventLoop alert;
    loop->addTimer(10ms, false, [&] {
      events.push_back("timer during the alert");
      EXPECT_EQ(::write(pipeEnds[1], "x", 1), 1);
    });
    loop->addTimer(40ms, false, [&] { alert.quit(); });
    alert.exec();
    events.push_back("alert closed");
    loop->stop();
  });
  loop->runUntil(in(5s));
  EXPECT_THAT(events,
              ElementsAre("alert opens", "timer during the alert", "descriptor", "alert closed"));
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace quiltest
