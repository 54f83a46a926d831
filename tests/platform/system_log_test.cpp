#include "platform/system_log.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/system_log_line.h"
#include "tests/support/scratch_root.h"

namespace platform {
namespace {

TEST(SystemLogLine, Layout) {
  struct Case {
    CalendarDate date;
    const char* message;
    const char* expected;
  };
  // The day is padded with a blank and the time with zeros. The year and the last date field leave
  // no trace in the line. A message that already ends in a newline gets no second one, and an
  // empty message still gives a complete line.
  const Case cases[] = {
      {{2024, 12, 8, 9, 5, 3, 0}, "hello", "Dec  8 09:05:03 helper[42]: hello\n"},
      {{2025, 1, 31, 23, 59, 59, 5}, "end", "Jan 31 23:59:59 helper[42]: end\n"},
      {{2025, 5, 10, 0, 0, 0, 6}, "has newline\n", "May 10 00:00:00 helper[42]: has newline\n"},
      {{2025, 9, 1, 12, 30, 0, 1}, "", "Sep  1 12:30:00 helper[42]: \n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hosted::systemLogLine(c.date, "helper", 42, c.message), c.expected);
}

class SystemLogTest : public ::testing::Test {
 protected:
  // The newline that ends the file adds no empty entry, so the size of the result is the number of
  // lines written.
  std::vector<std::string> logLines() const {
    std::istringstream text(root_.readFile(hosted::conventions::kSystemLogPath));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  quiltest::ScratchRoot root_;
};

TEST_F(SystemLogTest, LinesNameTheProgramAfterWhatWasThere) {
  root_.writeFile(hosted::conventions::kSystemLogPath, "earlier line\n");
  root_.services().systemLog.write("first message");
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_TRUE(lines[1].ends_with(std::string(" ") + program_invocation_short_name + "[" +
                                 std::to_string(getpid()) + "]: first message"))
      << lines[1];
}

TEST_F(SystemLogTest, CreatesTheLogReadableByAll) {
  root_.makeFolder("/private/var/log");
  // The umask belongs to the whole process, so it is set to a known value and put back. Under a
  // caller's 077 the read bits for group and others would be lost and the check below would fail.
  const mode_t previous = umask(022);
  root_.services().systemLog.write("created");
  umask(previous);
  struct stat status {};
  ASSERT_EQ(stat(root_.host(hosted::conventions::kSystemLogPath).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(logLines().size(), 1u);
}

TEST_F(SystemLogTest, MissingLogFolderLosesTheMessageQuietly) {
  // No folder is made for the log in this test, and writing must neither fail loudly nor create
  // one.
  root_.services().systemLog.write("nowhere to go");
  EXPECT_FALSE(std::filesystem::exists(root_.host("/private/var/log")));
}

TEST_F(SystemLogTest, NeverWritesThroughALink) {
  root_.makeFolder("/private/var/log");
  root_.writeFile("/private/etc/sudoers", "original\n");
  // The link's target is the path as seen inside the root, where the file was just planted. A
  // write that followed it there would change the text checked below.
  std::filesystem::create_symlink("/private/etc/sudoers",
                                  root_.host(hosted::conventions::kSystemLogPath));
  root_.services().systemLog.write("planted");
  EXPECT_EQ(root_.readFile("/private/etc/sudoers"), "original\n");
}

}  // namespace
}  // namespace platform
