// Runs the built quil-machine, as a person at a terminal would.
#pragma once

#include <string>
#include <vector>

#include "simulator/testing/test_machine.h"

namespace quiltest {

inline constexpr int kMachineCliFailed = 1;
inline constexpr int kMachineCliUsage = 2;

inline ToolRun quilMachine(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), QUIL_MACHINE_CLI);
  return runHostProgram({QUIL_MACHINE_CLI, arguments, {{"PATH", "/usr/bin:/bin"}}});
}

}  // namespace quiltest
