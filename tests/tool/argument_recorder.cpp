// A stand-in for a system tool the code under test starts: appends its
// arguments, one line per run, to "/private/tmp/<program name>-runs" of its
// machine.
#include <string>

#include "platform/path.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) return 1;
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  const std::string runs = "/private/tmp/" + platform::path::lastComponent(argv[0]) + "-runs";
  auto file = (*machine)->services().files.openForAppending(runs, 0644);
  return file && file->stream->write(line + "\n") && file->stream->close() ? 0 : 1;
}
