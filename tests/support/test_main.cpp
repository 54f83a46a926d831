// The entry of every test program: the run loop that the platform's
// services are built on, and, running as root, a mount namespace of the
// process's own, so that what a test mounts never reaches the host and is
// seen through the machine roots the test opens beforehand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "platform/run_loop.h"

int main(int argc, char** argv) {
  if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0)
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  platform::RunLoop::install(platform::makePollRunLoop());
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
