// Applications that "run" on a test machine: a long-running probe copied into
// a bundle's Contents/MacOS and started; it quits when the object goes.
#pragma once

#include <signal.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/plist.h"
#include "platform/process.h"
#include "simulator/testing/test_machine.h"

namespace quiltest {

// The bundle's Info dictionary, replaced.
inline void writeBundleInfo(TestMachine& machine, const std::string& bundle,
                            const platform::plist::Dictionary& info) {
  const auto bytes = platform::plist::serialize(info, platform::plist::Format::Xml);
  if (!bytes) throw std::runtime_error(bytes.error().localizedDescription());
  machine.writeFile(bundle + "/Contents/Info.plist", *bytes);
}

class RunningApplication {
 public:
  // Starts the probe in `bundle`, which keeps its Info dictionary.
  RunningApplication(TestMachine& machine, const std::string& bundle) {
    const std::string program = bundle + "/Contents/MacOS/probe";
    if (!machine.exists(program)) machine.installExecutable(IPC_PROBE, program);
    auto child = machine.services().processes.launch(program, {"sleep"});
    if (!child) throw std::runtime_error(child.error().localizedDescription());
    child_ = std::move(child).value();
  }
  // An application of its own at `bundle`.
  RunningApplication(TestMachine& machine, const std::string& bundle,
                     const platform::plist::Dictionary& info)
      : RunningApplication((writeBundleInfo(machine, bundle, info), machine), bundle) {}
  ~RunningApplication() { quit(); }
  RunningApplication(const RunningApplication&) = delete;
  RunningApplication& operator=(const RunningApplication&) = delete;

  platform::ProcessId processId() const { return child_->processId(); }
  void quit() {
    if (!child_) return;
    ::kill(child_->processId(), SIGKILL);
    (void)child_->wait();
    child_.reset();
  }

 private:
  std::unique_ptr<platform::ChildProcess> child_;
};

}  // namespace quiltest
