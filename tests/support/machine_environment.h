// For code a test loads into its own process that finds its machine the way
// every program on a simulated Mac does, from QUIL_SYSROOT (a library the
// helper loads): the variable names the test's machine while this lives.
#pragma once

#include <stdlib.h>

#include <string>

#include "platform/hosted/machine_root.h"

namespace quiltest {

class ScopedMachineEnvironment {
 public:
  explicit ScopedMachineEnvironment(const std::string& hostRoot) {
    ::setenv(kName.c_str(), hostRoot.c_str(), 1);
  }
  ~ScopedMachineEnvironment() { ::unsetenv(kName.c_str()); }
  ScopedMachineEnvironment(const ScopedMachineEnvironment&) = delete;
  ScopedMachineEnvironment& operator=(const ScopedMachineEnvironment&) = delete;

 private:
  inline static const std::string kName{platform::hosted::kMachineRootVariable};
};

}  // namespace quiltest
