// The main of every test program: like a program, it installs its run loop
// at start; then the tests run. Running as root, it first enters a mount
// namespace of the process's own, so that what a test mounts never reaches
// the host and is seen through the machine roots the test opens afterwards.
// A test that wants a loop of its own makes one with makeRunLoop().
#include <gmock/gmock.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/run_loop.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0)
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  if (auto installed = platform::RunLoop::install(platform::makeRunLoop()); !installed) {
    std::fprintf(stderr, "%s\n", installed.error().localizedDescription().c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
