// A privileged helper for the service manager's tests. It carries the real
// helper's Info and launchd dictionaries and, started, reports how it was
// started in "/private/tmp/helper-report" of its machine, one fact a line.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main() {
  const char* root = getenv("QUIL_SYSROOT");
  const char* home = getenv("HOME");
  if (!root) return 1;
  FILE* report = std::fopen((std::string(root) + "/private/tmp/helper-report").c_str(), "w");
  if (!report) return 1;
  char executable[4096];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  executable[length > 0 ? length : 0] = '\0';
  const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY);
  std::fprintf(report, "HOME=%s\n%s\n%s\n%s\n", home ? home : "",
               getsid(0) == getpid() ? "session leader" : "session member",
               terminal < 0 ? "no terminal" : "terminal", executable);
  return std::fclose(report) == 0 ? 0 : 1;
}
