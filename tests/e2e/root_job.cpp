/*
 * Forks and executes a program, then drains its output and error pipes together in one poll loop
 * before waiting for it, since a child stuck writing to a full pipe would never exit.
 */
#include "tests/e2e/root_job.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quiltest {

ToolRun runAsRootJob(const std::string& hostProgram, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment) {
  std::vector<std::string> argv{hostProgram};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> argp, envp;
  // The pointers borrow the strings' storage, so argv must not change from here until execve.
  for (const auto& text : argv) argp.push_back(const_cast<char*>(text.c_str()));
  for (const auto& text : environment) envp.push_back(const_cast<char*>(text.c_str()));
  argp.push_back(nullptr);
  envp.push_back(nullptr);

  // Close-on-exec drops the original ends at execve, while the dup2 copies on 1 and 2 stay open.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    ::setsid();
    ::close(0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execve(hostProgram.c_str(), argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ToolRun run{-1, {}, {}};
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  for (int open = 2; open > 0;) {
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (pollfd& fd : fds) {
      // A pipe closed with nothing left may report POLLHUP alone; read then returns 0.
      if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t got = ::read(fd.fd, buffer, sizeof buffer);
      if (got > 0) {
        (&fd == &fds[0] ? run.standardOutput : run.standardError)
            .append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(fd.fd);
        // poll ignores negative descriptors, so the other stream goes on alone.
        fd.fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit code 3 gives 3, death by signal 9 gives 137; 127 can also mean execve failed.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace quiltest
