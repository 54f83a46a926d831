// The main of every test program: like a program, it installs its run loop
// at start; then the tests run. A test that wants a loop of its own makes
// one with makePollRunLoop().
#include <cstdio>

#include <gmock/gmock.h>

#include "platform/run_loop.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  if (auto installed = platform::RunLoop::install(platform::makePollRunLoop()); !installed) {
    std::fprintf(stderr, "%s\n", installed.error().localizedDescription().c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
