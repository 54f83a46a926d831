// Small helpers shared by the installer-utilities tests.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/conventions/paths.h"
#include "platform/plist.h"
#include "simulator/testing/test_machine.h"

namespace installertest {

// Throws when the value cannot be serialized, so a test stops there and does not go on with a
// missing or half-made file.
inline void writePlist(const quiltest::TestMachine& machine, std::string_view macPath,
                       const platform::plist::Value& value,
                       platform::plist::Format format = platform::plist::Format::Xml) {
  auto bytes = platform::plist::serialize(value, format);
  if (!bytes) throw std::runtime_error("serialize: " + bytes.error().localizedDescription());
  machine.writeFile(macPath, *bytes);
}

// The messages of the machine's system log, without their date and process.
inline std::vector<std::string> systemLogMessages(const quiltest::TestMachine& machine) {
  std::istringstream log(machine.readFile(platform::hosted::conventions::kSystemLogPath));
  std::vector<std::string> messages;
  for (std::string line; std::getline(log, line);) {
    // Cuts after the first "]: ", three characters long, so "tool[12]: done" becomes "done". A
    // line without that mark is kept whole, which lets a test notice it instead of losing it.
    const auto end = line.find("]: ");
    messages.push_back(end == std::string::npos ? line : line.substr(end + 3));
  }
  return messages;
}

}  // namespace installertest
