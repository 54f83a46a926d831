// A throw-away machine root for one test process: an empty folder and the
// hosted platform on it, for as long as the object lives. Tests that need a
// laid-out machine use the simulator's TestMachine instead.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/hosted/hosted_platform.h"
#include "platform/run_loop.h"
#include "platform/services.h"

namespace quiltest {

class ScratchRoot {
 public:
  ScratchRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quil-root-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    auto opened = platform::hosted::HostedPlatform::open(root_, platform::RunLoop::current());
    if (!opened) throw std::runtime_error(opened.error().localizedDescription());
    platform_ = std::move(opened).value();
  }
  ~ScratchRoot() {
    platform_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  const std::string& hostRoot() const { return root_; }
  // The host path of a macOS path, for setting up and checking from outside.
  std::string host(std::string_view macPath) const { return root_ + std::string(macPath); }

  // The platform's services on this root, as the code under test gets them.
  const platform::Services& services() const { return platform_->services(); }
  platform::FileSystem& files() const { return services().files; }
  const platform::hosted::HostedPlatform& platform() const { return *platform_; }

  void makeFolder(std::string_view macPath) const {
    std::filesystem::create_directories(host(macPath));
  }
  void writeFile(std::string_view macPath, std::string_view content) const {
    std::filesystem::create_directories(std::filesystem::path(host(macPath)).parent_path());
    std::ofstream(host(macPath), std::ios::binary) << content;
  }
  std::string readFile(std::string_view macPath) const {
    std::ifstream in(host(macPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string root_;
  std::unique_ptr<platform::hosted::HostedPlatform> platform_;
};

}  // namespace quiltest
