/*
 * Starts a program without a shell, waits for it and answers its exit status, wall time and peak
 * memory. runHostProcess spawns the child, has a PeakMemory sample it from another thread while
 * waitForChild blocks, then fills in the two figures that waitForChild leaves at their defaults.
 * Path lists too long for an argument list travel through a temporary file, handed over as
 * standard input.
 */
#include "bench/scale/host_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "bench/scale/peak_memory.h"

extern char** environ;

namespace quilbench {

// Reaps the child, so a pid can be waited for only once. An exit with 3 answers 3; an end by
// SIGKILL answers -1.
HostProcessRun waitForChild(pid_t pid) {
  HostProcessRun run;
  run.pid = pid;
  int status = 0;
  // A signal handled in this process can interrupt the wait while the child still runs.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

HostProcessRun runHostProcess(const std::vector<std::string>& arguments,
                              const HostProcessOptions& options) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  std::vector<char*> envp;
  if (options.environment) {
    for (const auto& [name, value] : *options.environment)
      environment.push_back(name + "=" + value);
    // Pointers are taken only once the vector is full: growing it would move the strings they
    // point into.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard error is not redirected, so the child's complaints go where this process's own go.
  posix_spawn_file_actions_addopen(
      &actions, STDIN_FILENO, options.standardInput.value_or("/dev/null").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                   options.standardOutput.value_or("/dev/null").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int failure = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(),
                                   options.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) throw std::runtime_error("could not start " + arguments[0]);
  PeakMemory memory(child);
  HostProcessRun run = waitForChild(child);
  run.peakResidentKiB = memory.stopKiB();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// The file stays until the caller unlinks it.
std::string writeNulSeparated(const std::vector<std::string>& paths) {
  char name[] = "/tmp/quil-scale-list-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  std::string text;
  for (const std::string& path : paths) text.append(path).push_back('\0');
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) throw std::runtime_error("could not write the list of paths");
  return name;
}

}  // namespace quilbench
