// Starts the stand-in tool as a person at a shell could: with variables of
// their choice, or as another user. What it was started with is passed on
// (the machine root among it).
//
//   tool-launcher [--ids UID:GID] [--set NAME=VALUE]... PROGRAM [ARGS...]
//
// PROGRAM is a host path.
#include <grp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  int i = 1;
  for (; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--set") {
      if (::putenv(argv[i + 1]) != 0) return 70;
    } else if (option == "--ids") {
      unsigned uid = 0, gid = 0;
      if (std::sscanf(argv[i + 1], "%u:%u", &uid, &gid) != 2) return 64;
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        std::perror("tool-launcher");
        return 71;
      }
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: see the top of tool_launcher.cpp\n");
    return 64;
  }
  ::execv(argv[i], argv + i);
  std::perror("tool-launcher");
  return 127;
}
