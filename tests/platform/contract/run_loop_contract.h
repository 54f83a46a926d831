// The run-loop contract suite (run_loop_contract_test.cpp): a backend's test
// program instantiates it with the backend's loop, e.g.
//
//   INSTANTIATE_TEST_SUITE_P(Poll, RunLoopContractTest,
//                            ::testing::Values(RunLoopBackend{&platform::makeRunLoop}));
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/run_loop.h"

namespace quiltest {

struct RunLoopBackend {
  std::unique_ptr<platform::RunLoop> (*make)();
  // Called on the loop's thread: what another thread calls to return once
  // that thread sleeps, as a loop does while it waits
  // (tests/support/thread_sleep.h on Linux).
  std::function<void()> (*watchThisThreadSleep)();
};

// Each case gets a fresh loop of the backend, on the test's thread.
class RunLoopContractTest : public ::testing::TestWithParam<RunLoopBackend> {
 protected:
  std::unique_ptr<platform::RunLoop> loop_ = GetParam().make();
  std::vector<std::string> events_;
};

}  // namespace quiltest
