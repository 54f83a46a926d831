// The main of the window's test programs: the application object on Qt's
// offscreen platform (no display needed), its event loop installed as the
// process's run loop, as the tool's window installs it; then the tests.
// Running as root, it first enters a mount namespace of its own, as every
// test program does.
#include <gmock/gmock.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/QtRunLoop.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0)
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (auto installed = platform::RunLoop::install(makeQtRunLoop()); !installed) {
    std::fprintf(stderr, "%s\n", installed.error().localizedDescription().c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
