// A scale machine in a fresh host folder for as long as the object lives.
#pragma once

#include <string>

#include "simulator/machine/scale_scenario.h"

namespace quilbench {

// The program of the machine's cleaner tool bundle: the tool as built, or
// the signed stand-in sender that the machine trusts, beside the bundle's
// own helper, for runs of the helper alone.
enum class ToolProgram { Built, StandInSender };

class LaidMachine {
 public:
  LaidMachine(const simulator::ScaleScenario& scenario, ToolProgram program);
  ~LaidMachine();
  LaidMachine(const LaidMachine&) = delete;
  LaidMachine& operator=(const LaidMachine&) = delete;

  const std::string& hostRoot() const { return hostRoot_; }
  std::string host(std::string_view macPath) const { return hostRoot_ + std::string(macPath); }
  const simulator::ScaleMachine& contents() const { return contents_; }
  // Seconds the builder took.
  double layingSeconds() const { return layingSeconds_; }

 private:
  std::string hostRoot_;
  simulator::ScaleMachine contents_;
  double layingSeconds_ = 0;
};

}  // namespace quilbench
