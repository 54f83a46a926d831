#include "bench/scale/laid_machine.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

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
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  hostRoot_ = pattern;
  const auto start = std::chrono::steady_clock::now();
  simulator::MachineBuilder builder(hostRoot_);
  auto laid = simulator::layScaleScenario(builder, scenario);
  if (!laid) throw std::runtime_error(laid.error().localizedDescription());
  contents_ = std::move(laid.value());
  layingSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (program == ToolProgram::Built) return;
  copyExecutable(QUIL_SIGNED_SENDER,
                 host(contents_.cleanerTool) + "/Contents/MacOS/QuilCleanerTool");
  // As the build seals it, now with the sender in it: the helper takes the
  // bundle's files only while the seal holds.
  if (auto sealed = builder.sealBundle(contents_.cleanerTool); !sealed)
    throw std::runtime_error(sealed.error().localizedDescription());
}

LaidMachine::~LaidMachine() {
  std::error_code ignored;
  fs::remove_all(hostRoot_, ignored);
}

}  // namespace quilbench
