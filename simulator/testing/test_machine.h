// A laid-out simulated Mac for one test: a throw-away machine root under the
// host's temporary folder, built by the same code as `quil-machine init`,
// and the hosted platform on it, whose services() the code under test gets.
// Every TestMachine has a root of its own, which lets tests run in parallel.
// Helpers set up through the builder and check from outside, on host paths;
// they throw std::runtime_error when the setup itself fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/hosted_platform.h"
#include "platform/plist.h"
#include "platform/services.h"
#include "simulator/machine/machine_builder.h"

namespace quiltest {

using MachineOptions = simulator::InitOptions;

struct ToolRun {
  int exitStatus;  // 128 + the signal number when a signal ended it
  std::string standardOutput;
  std::string standardError;
};

struct RunOptions {
  // Beside QUIL_SYSROOT and PATH, which every run in a machine gets.
  std::map<std::string, std::string> environment;
  // Run as this machine user (needs root); none: as this process.
  std::optional<std::string> userName;
};

struct HostRun {
  std::string executable;                          // host path
  std::vector<std::string> argv;                   // argv[0] included
  std::map<std::string, std::string> environment;  // the whole environment
  struct Ids {
    std::uint32_t uid;
    std::uint32_t gid;
  };
  // Supplementary groups are cleared first; none: this process's ids.
  std::optional<Ids> runAs;
};
// Runs a host program, no shell, and collects what it writes.
ToolRun runHostProgram(const HostRun& run);

class TestMachine {
 public:
  explicit TestMachine(const MachineOptions& options = {});
  // A machine of its own with everything `laid` holds, as it holds it
  // (owners, modes, links): cheaper than laying the same machine again.
  static std::unique_ptr<TestMachine> copyOf(const TestMachine& laid);
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::string& hostRoot() const { return builder_.hostRoot(); }
  // The platform's services on this machine, as a program running on it
  // builds them.
  const platform::Services& services() const { return platform_->services(); }
  platform::FileSystem& files() const { return services().files; }
  const platform::hosted::HostedPlatform& platform() const { return *platform_; }
  // The host path of a macOS path, for setting up and checking from outside.
  std::string host(std::string_view macPath) const { return builder_.host(macPath); }

  // `owner` is a machine user; owners are only given when running as root.
  void writeFile(std::string_view macPath, std::string_view content,
                 std::optional<std::string> owner = {}) const;
  std::string readFile(std::string_view macPath) const;
  platform::plist::Parsed readPlist(std::string_view macPath) const;
  // Anything at the path, a dangling link included.
  bool exists(std::string_view macPath) const;
  void makeFolder(std::string_view macPath, std::uint32_t mode = 0755,
                  std::optional<std::string> owner = {}) const;
  // `target` is stored as given.
  void makeLink(std::string_view macPath, std::string_view target) const;
  // A copy of a host program at `macPath`, mode 0755.
  void installExecutable(const std::string& hostFile, std::string_view macPath) const;
  // Of the item itself: the low twelve mode bits, the owner's machine name
  // (the number when the machine has no such user).
  std::uint32_t fileMode(std::string_view macPath) const;
  std::string ownerName(std::string_view macPath) const;

  void addReceipt(std::string_view identifier, std::string_view volume = "/",
                  std::string_view version = "1.0");
  // Answers "/Volumes/<name>".
  std::string addVolume(std::string_view name);
  void setUserPref(std::string_view user, std::string_view domain, std::string_view key,
                   const platform::plist::Value& value,
                   std::optional<platform::plist::Format> format = {});
  void setConsoleUser(std::string_view user);
  void clearConsoleUser();
  void removeDynamicStore();
  void setAuthorizationRule(std::string_view right,
                            platform::hosted::conventions::AuthorizationRule rule);

  simulator::MachineUser user(std::string_view name) const;

  // Installed products; each answers the application's macOS path.
  std::string installQuillar(const simulator::ProductCopySpec& copy);
  std::string installPerusa(const simulator::ProductCopySpec& copy);
  std::string installCleanerTool(std::string_view folder = "/Applications");
  void sealBundle(std::string_view macBundlePath);
  std::string installOfficeApplication(const simulator::OfficeApplicationSpec& application);
  void installOfficeAddIns(std::string_view track);

  // Runs the program at a macOS path in the root (argv[0] is that path), no
  // shell, and collects what it writes. A run as a user gets its HOME, USER
  // and LOGNAME unless `options` sets them.
  ToolRun run(std::string_view macPath, const std::vector<std::string>& arguments,
              const RunOptions& options = {}) const;

  simulator::MachineBuilder& builder() { return builder_; }

 private:
  struct CopiedRoot {
    std::string hostRoot;
  };
  explicit TestMachine(CopiedRoot copied);
  void openPlatform();
  void tearDown();
  simulator::MachineFiles& machine() const;
  std::optional<simulator::Owner> ownerIds(const std::optional<std::string>& owner) const;

  simulator::MachineBuilder builder_;
  std::unique_ptr<platform::hosted::HostedPlatform> platform_;
};

}  // namespace quiltest
