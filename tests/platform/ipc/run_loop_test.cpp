/*
 * Runs the shared run loop contract against the loop that platform::makeRunLoop builds, then
 * checks the rules for the one loop installed for the program. A second install and a null one are
 * refused with different codes and leave the installed loop in place. Asking for the loop before
 * any install aborts, which takes a separate program to show.
 */
#include "platform/run_loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/platform.h"
#include "tests/platform/contract/run_loop_contract.h"
#include "tests/support/thread_sleep.h"

namespace quiltest {
namespace {

using platform::ErrorCode;
using platform::RunLoop;

INSTANTIATE_TEST_SUITE_P(Poll, RunLoopContractTest,
                         ::testing::Values(RunLoopBackend{&platform::makeRunLoop,
                                                          &watchThisThreadSleep}));

TEST(InstalledRunLoopTest, InstallIsRefusedOnceALoopIsInstalled) {
  RunLoop& installed = RunLoop::current();  // by the tests' main

  const platform::Status again = RunLoop::install(platform::makeRunLoop());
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
  // execl() replaces the death-test child, so the abort and the message are the probe's own.
  EXPECT_EXIT(::execl(RUN_LOOP_PROBE, RUN_LOOP_PROBE, static_cast<char*>(nullptr)),
              ::testing::KilledBySignal(SIGABRT), "before RunLoop::install");
}

}  // namespace
}  // namespace quiltest
