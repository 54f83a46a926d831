// The tool's arguments: the window without any, the command line with
// "--cli".
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

struct CommandLineRequest {
  enum class Action { Window, Help, List, Remove, Plan };
  Action action = Action::Window;
  bool quillar = false;
  bool perusa = false;
  std::vector<std::string> excluded;
  bool yes = false;
  bool json = false;
};

// A usage error is an InvalidArgument error whose description says what is
// wrong, for a person to read.
platform::Result<CommandLineRequest> ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kCommandLineHelp;
