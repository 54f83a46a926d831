// A program started as a management tool starts its root job: in a session
// of its own (no controlling terminal), with standard input closed and only
// the environment given, nothing inherited.
#pragma once

#include <string>
#include <vector>

#include "simulator/testing/test_machine.h"

namespace quiltest {

// `environment` holds "NAME=value" entries; argv[0] is `hostProgram`.
ToolRun runAsRootJob(const std::string& hostProgram, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment);

}  // namespace quiltest
