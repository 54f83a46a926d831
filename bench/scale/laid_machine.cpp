#include "bench/scale/laid_machine.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "protocol/CleanerRequest.h"

namespace quilbench {
namespace {

namespace fs = std::filesystem;

void copyExecutable(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms(0755));
}

}  // namespace

LaidMachine::LaidMachine(const simulator::ScaleScenario& scenario, ToolProgram program) {
  char pattern[] = "/tmp/quil-scale-XXXXXX";
  // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable array.
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  hostRoot_ = pattern;
  const auto start = std::chrono::steady_clock::now();
  simulator::MachineBuilder builder(hostRoot_);
  auto laid = simulator::layScaleScenario(builder, scenario);
  if (!laid) throw std::runtime_error(laid.error().localizedDescription());
  contents_ = std::move(laid.value());
  layingSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (program == ToolProgram::Built) return;
  const std::string contents = host(contents_.cleanerTool) + "/Contents";
  copyExecutable(QUIL_SIGNED_SENDER, contents + "/MacOS/QuilCleanerTool");
  copyExecutable(QUIL_HELPER_EXECUTABLE,
                 contents + "/Library/LaunchServices/" + std::string(cleaner::kHelperLabel));
}

LaidMachine::~LaidMachine() {
  // With an error code, a file system error in the removal does not throw out of the destructor.
  std::error_code ignored;
  fs::remove_all(hostRoot_, ignored);
}

}  // namespace quilbench
