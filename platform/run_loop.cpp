// The process's installed run loop, whichever backend it is.
#include "platform/run_loop.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

struct InstalledLoop {
  std::mutex mutex;
  std::unique_ptr<RunLoop> loop;
};

InstalledLoop& installedLoop() {
  static InstalledLoop installed;
  return installed;
}

}  // namespace

RunLoop& RunLoop::current() {
  InstalledLoop& installed = installedLoop();
  std::lock_guard<std::mutex> lock(installed.mutex);
  if (!installed.loop) {
    std::fputs(
        "RunLoop::current() was called before RunLoop::install(); "
        "a program installs its run loop at start.\n",
        stderr);
    std::abort();
  }
  return *installed.loop;
}

Status RunLoop::install(std::unique_ptr<RunLoop> loop) {
  constexpr const char* kOperation = "install run loop";
  if (!loop) {
    return Error(ErrorCode::InvalidArgument, kOperation, "", "There is no run loop to install.");
  }
  InstalledLoop& installed = installedLoop();
  std::lock_guard<std::mutex> lock(installed.mutex);
  if (installed.loop) {
    return Error(ErrorCode::AlreadyExists, kOperation, "",
                 "A run loop is installed already; a program installs its run loop once, "
                 "at start.");
  }
  installed.loop = std::move(loop);
  return Status::success();
}

}  // namespace platform
