// The real cleaner tool's command line on a test machine, as a person at a
// terminal runs it: arguments, answers typed when its questions come, and
// everything it prints.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/testing/test_machine.h"

namespace quiltest {

class ToolSession {
 public:
  // Another program of the machine than the tool, or another user (which
  // needs root; supplementary groups are cleared first).
  struct Start {
    std::string program;
    std::optional<HostRun::Ids> runAs;
  };

  // Starts the tool from its bundle in the machine (kToolProgram), as this
  // process's user, with the machine's root.
  ToolSession(const TestMachine& machine, const std::vector<std::string>& arguments);
  ToolSession(const TestMachine& machine, const std::vector<std::string>& arguments,
              const Start& start);
  ~ToolSession();
  ToolSession(const ToolSession&) = delete;
  ToolSession& operator=(const ToolSession&) = delete;

  // Reads until standard output holds `text` `count` times; false when the
  // tool ended or `limit` passed first.
  bool waitForOutput(std::string_view text, int count = 1,
                     std::chrono::seconds limit = std::chrono::seconds(60));
  // A line typed at the terminal.
  void type(std::string_view line);
  // No more answers, then everything to the end.
  ToolRun finish();

  pid_t processId() const { return child_; }
  const std::string& output() const { return run_.standardOutput; }

 private:
  // Reads what is there within `limit`; false once both streams ended.
  bool readSome(std::chrono::milliseconds limit);

  pid_t child_ = -1;
  int input_ = -1, output_ = -1, error_ = -1;
  ToolRun run_{-1, {}, {}};
};

// The whole run with these answers typed up front.
ToolRun runTool(const TestMachine& machine, const std::vector<std::string>& arguments,
                std::string_view answers = {});

}  // namespace quiltest
