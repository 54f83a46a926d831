// open, as the window's Show Log runs it: the file must be there, and what
// it was asked to open is in the system log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator/testing/test_machine.h"

namespace {

using quiltest::TestMachine;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// Runs the machine's open command and checks its exit status, its error text and the system log.
// One call names a file written beforehand and must be logged; the refused calls name a missing or
// relative file, or none, and must end with status 1.
constexpr const char* kSystemLog = "/private/var/log/system.log";

TEST(Open, RecordsWhatItWasAskedToOpenAndRefusesAMissingFile) {
  TestMachine machine;
  machine.writeFile("/private/tmp/QuilCleanerTool.log", "lines\n");
  const auto opened =
      machine.run("/usr/bin/open", {"-a", "TextEdit", "/private/tmp/QuilCleanerTool.log"});
  EXPECT_EQ(opened.exitStatus, 0) << opened.standardError;
  // The process number changes from run to run, so the pattern accepts any digits there.
  EXPECT_THAT(machine.readFile(kSystemLog),
              ContainsRegex(R"(open\[[0-9]+\]: Asked to open /private/tmp/QuilCleanerTool\.log )"
                            "with TextEdit; "));

  const struct Case {
    std::vector<std::string> arguments;
    const char* says;
  } refused[] = {
      {{"-a", "TextEdit", "/private/tmp/missing.log"},
       "The file /private/tmp/missing.log does not exist."},
      {{"-a", "TextEdit", "relative.log"}, "The file relative.log does not exist."},
      {{"-a", "TextEdit"}, "usage: open"},
      {{"-a"}, "usage: open"},
  };
  for (const Case& test : refused) {
    const auto run = machine.run("/usr/bin/open", test.arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.standardError, HasSubstr(test.says));
  }
  // Read after the refused calls, so it shows that a missing file is turned down before anything
  // is logged.
  EXPECT_THAT(machine.readFile(kSystemLog), Not(HasSubstr("missing.log")));
}

}  // namespace
