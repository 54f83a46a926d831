// A throw-away machine root for one test process: an empty folder that
// QUIL_SYSROOT names while the object lives. Tests that need a laid-out
// machine use the simulator's TestMachine instead.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quiltest {

class ScratchRoot {
 public:
  ScratchRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quil-root-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    setenv("QUIL_SYSROOT", root_.c_str(), 1);
  }
  ~ScratchRoot() {
    unsetenv("QUIL_SYSROOT");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  const std::string& hostRoot() const { return root_; }
  // The host path of a macOS path, for setting up and checking from outside.
  std::string host(std::string_view macPath) const { return root_ + std::string(macPath); }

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
};

}  // namespace quiltest
