// The cleaner tool on a test machine: its bundle as the build lays it out,
// and what the tool leaves behind to check.
#pragma once

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/testing/test_machine.h"

namespace quiltest {

inline constexpr const char* kToolBundle = "/Applications/QuilCleanerTool.app";
inline constexpr const char* kToolProgram =
    "/Applications/QuilCleanerTool.app/Contents/MacOS/QuilCleanerTool";
inline constexpr const char* kHelperInBundle =
    "Contents/Library/LaunchServices/com.korvath.Perusa.CleanerHelper";

// The built bundle, with another helper in it when `helper` names one.
inline void layToolBundle(TestMachine& machine, const char* helper = nullptr) {
  machine.installCleanerTool();
  if (!helper) return;
  machine.installExecutable(helper, std::string(kToolBundle) + "/" + kHelperInBundle);
  machine.sealBundle(kToolBundle);
}

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The messages that the process `processId` wrote to the machine's system
// log, in order.
inline std::vector<std::string> systemLogOf(const TestMachine& machine,
                                            long processId = ::getpid()) {
  std::vector<std::string> messages;
  if (!machine.exists("/private/var/log/system.log")) return messages;
  const std::string tag = "[" + std::to_string(processId) + "]: ";
  for (const auto& line : linesOf(machine.readFile("/private/var/log/system.log"))) {
    const auto at = line.find(tag);
    if (at != std::string::npos) messages.push_back(line.substr(at + tag.size()));
  }
  return messages;
}

// A change in the ".comment" text: the program still runs, its signature no
// longer matches.
inline void editOneByte(const std::string& hostFile) {
  std::fstream file(hostFile, std::ios::in | std::ios::out | std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  const auto at = bytes.find("GCC: (");
  if (at == std::string::npos) throw std::runtime_error("no .comment text to edit");
  file.seekp(static_cast<std::streamoff>(at));
  file.put('g');
}

}  // namespace quiltest
