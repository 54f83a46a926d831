// A child for the process tests: reports what it was started with on its
// standard output, one fact per line.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// POSIX leaves the declaration of environ to the program, so it is made here.
extern char** environ;

namespace {

std::string linkTarget(const char* path) {
  char target[4096];
  // readlink() adds no terminating NUL, hence the string is built from the returned length. A
  // target longer than the buffer is cut without an error.
  ssize_t length = readlink(path, target, sizeof target);
  return length < 0 ? std::string("?") : std::string(target, static_cast<size_t>(length));
}

int printArguments(int argc, char** argv) {
  // Length-prefixed, so that empty arguments and spaces are visible.
  for (int i = 0; i < argc; ++i) std::printf("%zu:%s\n", std::strlen(argv[i]), argv[i]);
  return 0;
}

int printEnvironment() {
  // Sorted, so that the output does not depend on the order in which the parent laid out the
  // variables.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) std::printf("%s\n", entry.c_str());
  return 0;
}

int printDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return 1;
  std::vector<int> descriptors;
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    int fd = std::atoi(entry->d_name);
    // Listing the folder takes a descriptor too. It is left out, so that only those open before
    // the listing are reported.
    if (fd != dirfd(folder)) descriptors.push_back(fd);
  }
  closedir(folder);
  // Sorted as numbers: 10 comes after 9, not after 1.
  std::sort(descriptors.begin(), descriptors.end());
  for (int fd : descriptors) std::printf("%d\n", fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // The parent sees only the low eight bits of the status: 256 arrives as 0.
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "sleep") {
    sleep(60);
    return 0;
  }
  if (mode == "args") return printArguments(argc, argv);
  if (mode == "env") return printEnvironment();
  if (mode == "fds") return printDescriptors();
  if (mode == "ids") {
    // With a size of 0, getgroups() stores nothing and returns the number of supplementary groups.
    std::printf("%u %u %d\n", getuid(), getgid(), getgroups(0, nullptr));
    return 0;
  }
  if (mode == "session") {
    std::printf("%s\n%s\n", getsid(0) == getpid() ? "leader" : "member",
                linkTarget("/proc/self/fd/0").c_str());
    return 0;
  }
  if (mode == "sigpipe") {
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    // An ignored signal stays ignored across an exec while a handler is reset, so a freshly
    // started program can only find one of these two.
    std::printf("%s\n", current.sa_handler == SIG_IGN ? "ignored" : "default");
    return 0;
  }
  std::fprintf(stderr, "usage: ipc_probe exit N | sleep | args ... | env | fds | ids | session | sigpipe\n");
  return 64;
}
