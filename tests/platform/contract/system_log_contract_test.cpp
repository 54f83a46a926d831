// What every implementation of the system log (platform/system_log.h)
// does: one line per message, in the layout of a Mac's system.log, whatever
// the message holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system_log.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

class SystemLogContractTest : public ContractTest {
 protected:
  // The lines the log gained since the case began.
  std::vector<std::string> newLines() const {
    const std::string text = machine().systemLogText();
    EXPECT_TRUE(text.starts_with(before_)) << "what the log held stays";
    std::istringstream added(text.substr(std::min(before_.size(), text.size())));
    std::vector<std::string> lines;
    for (std::string line; std::getline(added, line);) lines.push_back(line);
    return lines;
  }
  // "<MMM dd HH:mm:ss> <process>[<pid>]: " and then `message`.
  static std::regex lineOf(const std::string& message) {
    return std::regex("[A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [^ \\[]+\\[" +
                      std::to_string(::getpid()) + "\\]: " + message);
  }

  const std::string before_ = machine().systemLogText();
};

TEST_P(SystemLogContractTest, AppendsOneLinePerMessage) {
  services().systemLog.write("first message");
  services().systemLog.writeFormat("second %@ %d", "with", 2);
  const std::vector<std::string> lines = newLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], lineOf("first message"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], lineOf("second with 2"))) << lines[1];
}

TEST_P(SystemLogContractTest, TextFromOutsideCannotStartALineOfItsOwn) {
  services().systemLog.writeFormat("Skipped %@", "/A.app\nJan  1 00:00:00 forged[1]: x\x1b[2J");
  const std::vector<std::string> lines = newLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("Skipped /A.app\\nJan  1 00:00:00 forged[1]: x\\x1b[2J"))
      << lines[0];
}

QUIL_CONTRACT_SUITE(SystemLogContractTest);

}  // namespace
}  // namespace quiltest
