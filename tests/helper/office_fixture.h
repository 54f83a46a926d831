// The Office add-in manager on a throw-away machine: alice at the console
// (bob beside her), the helper's own HOME, an editor copy of track KX with
// its add-in payload, and whatever Office a case installs. Root acts as the
// helper does; cases that need other users' files skip without root.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/conventions/paths.h"
#include "simulator/testing/test_machine.h"

namespace quiltest {

inline constexpr std::string_view kPayload = "/Library/Application Support/Korvath/MACPGSM/KX";
inline constexpr std::string_view kStartup =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup";
inline constexpr std::string_view kAliceUserContent =
    "/Users/alice/Library/Group Containers/UBF8T346G9.Office/User Content.localized";
inline constexpr std::string_view kAliceScripts = "/Users/alice/Library/Application Scripts";

inline MachineOptions officeMachine(bool consoleUser, std::string macos) {
  MachineOptions options{.users = {{"alice", {}}, {"bob", {}}}, .macosVersion = std::move(macos)};
  if (consoleUser)
    options.consoleUser = "alice";
  else
    options.noConsoleUser = true;
  return options;
}

inline std::string payload(std::string_view name) {
  return std::string(kPayload) + "/" + std::string(name);
}

class OfficeTest : public testing::Test {
 protected:
  explicit OfficeTest(bool consoleUser = true, std::string macos = "14.5")
      : consoleUser_(consoleUser), machine(officeMachine(consoleUser, std::move(macos))) {
    // As launchd starts the helper: the name comes from the console.
    ::setenv("HOME", "/var/root", 1);
    editor = machine.installQuillar({.track = "KX", .version = "24.1"});
  }

  void SetUp() override {
    // The console user's name is kept for the life of the process.
    static std::optional<bool> consoleUserOfThisProcess;
    if (consoleUserOfThisProcess && *consoleUserOfThisProcess != consoleUser_)
      GTEST_SKIP() << "the console user is cached per process: run one case per process "
                      "(ctest does)";
    consoleUserOfThisProcess = consoleUser_;
  }

  std::string installOffice(simulator::OfficeApplication application, std::string version,
                            std::optional<std::string> place = {}) {
    return machine.installOfficeApplication({application, std::move(version), std::move(place)});
  }
  void installOffice2016() {
    for (auto application :
         {simulator::OfficeApplication::Word, simulator::OfficeApplication::PowerPoint,
          simulator::OfficeApplication::Excel})
      installOffice(application, "16.80.23121017");
  }

  // The messages of the system log, without their stamp and sender.
  std::vector<std::string> logged() const {
    std::vector<std::string> messages;
    if (!machine.exists(platform::hosted::conventions::kSystemLogPath)) return messages;
    std::istringstream lines(machine.readFile(platform::hosted::conventions::kSystemLogPath));
    for (std::string line; std::getline(lines, line);) {
      const auto start = line.find("]: ");
      messages.push_back(start == std::string::npos ? line : line.substr(start + 3));
    }
    return messages;
  }
  // Only the add-in manager's lines: the console user's lookup is left out.
  std::vector<std::string> loggedAboutAddIns() const {
    std::vector<std::string> messages;
    for (std::string& line : logged())
      if (!line.starts_with("plist path is") && !line.starts_with("Trying to get User") &&
          !line.starts_with("Got User name"))
        messages.push_back(std::move(line));
    return messages;
  }
  void clearLog() const { machine.writeFile(platform::hosted::conventions::kSystemLogPath, ""); }

  // A link that `user` planted: the link itself belongs to them.
  void plantLink(std::string_view macPath, std::string_view target, std::string_view user) {
    machine.makeLink(macPath, target);
    const auto person = machine.user(user);
    ASSERT_EQ(::lchown(machine.host(macPath).c_str(), person.uid, person.gid), 0);
  }
  bool isRoot() const { return ::geteuid() == 0; }
  // Taken away from outside, as if it had never been laid.
  void removeFromMachine(std::string_view macPath) const {
    std::filesystem::remove_all(machine.host(macPath));
  }

  bool consoleUser_;
  TestMachine machine;
  std::string editor;
};

}  // namespace quiltest
