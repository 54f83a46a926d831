// A program for the sudo tests: reports who runs it, then ends as told.
//
//   probe [STATUS | -SIGNAL]
//
// Prints "uid=U gid=G groups=N HOME=... USER=... LOGNAME=..." (N: the number
// of supplementary groups), then exits with STATUS or raises SIGNAL.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "(unset)";
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("uid=%u gid=%u groups=%d HOME=%s USER=%s LOGNAME=%s\n", getuid(), getgid(),
              getgroups(0, nullptr), variable("HOME"), variable("USER"), variable("LOGNAME"));
  std::fflush(stdout);
  if (argc < 2) return 0;
  const std::string request = argv[1];
  if (request.starts_with("-")) raise(std::stoi(request.substr(1)));
  return std::stoi(request);
}
