// open: opens files with an application.
//
//   open [-a APPLICATION] FILE...
//
// A simulated Mac has no applications to show a file in. open checks that
// every file is there, as the system's open does, and writes to the system
// log which file it was asked to open with which application, where a test
// or a person looks for it.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/system_log.h"
#include "simulator/tools/tools.h"

namespace simulator::tools {
namespace {

int usage() {
  std::fputs("usage: open [-a application] file...\n", stderr);
  return 1;
}

}  // namespace

int open(const platform::Services& services, const Arguments& arguments) {
  std::optional<std::string> application;
  std::size_t first = 0;
  if (first < arguments.size() && arguments[first] == "-a") {
    if (first + 1 == arguments.size()) return usage();
    application = arguments[first + 1];
    first += 2;
  }
  if (first == arguments.size()) return usage();
  for (std::size_t i = first; i < arguments.size(); ++i) {
    const std::string& file = arguments[i];
    if (!platform::path::isAbsolute(file) || !services.files.exists(file)) {
      std::fprintf(stderr, "The file %s does not exist.\n", file.c_str());
      return 1;
    }
  }
  for (std::size_t i = first; i < arguments.size(); ++i) {
    services.systemLog.writeFormat(
        "Asked to open %@ with %@; this Mac has no application to show it.", arguments[i],
        application.value_or("the application for its kind"));
  }
  return 0;
}

}  // namespace simulator::tools
