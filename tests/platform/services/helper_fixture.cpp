// A privileged helper for the service manager's tests. It carries the real
// helper's Info and launchd dictionaries and, started, reports how it was
// started in "/private/tmp/helper-report" of its machine, one fact a line.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/string_format.h"

int main() {
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) return 1;
  const platform::Services& services = (*machine)->services();
  const auto environment = services.processes.environment();
  const auto home = environment.find("HOME");
  char executable[4096];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  executable[length > 0 ? length : 0] = '\0';
  const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY);
  const std::string report = platform::format(
      "HOME=%@\n%@\n%@\n%@\n", home == environment.end() ? std::string() : home->second,
      getsid(0) == getpid() ? "session leader" : "session member",
      terminal < 0 ? "no terminal" : "terminal", executable);
  return services.files.writeAtomically("/private/tmp/helper-report", report) ? 0 : 1;
}
