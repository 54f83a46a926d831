#include "tests/e2e/tool_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

int countOf(std::string_view text, std::string_view part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

}  // namespace

ToolSession::ToolSession(const TestMachine& machine, const std::vector<std::string>& arguments)
    : ToolSession(machine, arguments, {kToolProgram, std::nullopt}) {}

ToolSession::ToolSession(const TestMachine& machine, const std::vector<std::string>& arguments,
                         const Start& start) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  std::vector<std::string> argv{start.program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::vector<std::string> environment{"PATH=/usr/bin:/bin:/usr/sbin:/sbin",
                                             "QUIL_SYSROOT=" + machine.hostRoot()};
  std::vector<char*> argp, envp;
  for (const auto& text : argv) argp.push_back(const_cast<char*>(text.c_str()));
  for (const auto& text : environment) envp.push_back(const_cast<char*>(text.c_str()));
  argp.push_back(nullptr);
  envp.push_back(nullptr);
  const std::string program = machine.host(start.program);

  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (child_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (start.runAs && (::setgroups(0, nullptr) != 0 || ::setgid(start.runAs->gid) != 0 ||
                        ::setuid(start.runAs->uid) != 0))
      ::_exit(126);
    ::execve(program.c_str(), argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  input_ = in[1];
  output_ = out[0];
  error_ = err[0];
  ::signal(SIGPIPE, SIG_IGN);
}

ToolSession::~ToolSession() {
  // The status stays at -1 until finish has reaped the child; after that the process id may belong
  // to another process.
  if (child_ > 0 && run_.exitStatus < 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  for (int fd : {input_, output_, error_})
    if (fd >= 0) ::close(fd);
}

// True also when the time ran out with nothing read. A stream that ended is set to -1, which poll
// skips.
bool ToolSession::readSome(std::chrono::milliseconds limit) {
  pollfd fds[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
  if (output_ < 0 && error_ < 0) return false;
  if (::poll(fds, 2, static_cast<int>(limit.count())) <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    // A closed pipe may report only POLLHUP; the read then returns 0 and the stream is closed
    // here.
    if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
    char buffer[4096];
    const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      (i == 0 ? run_.standardOutput : run_.standardError).append(buffer, static_cast<size_t>(got));
    } else {
      ::close(fds[i].fd);
      (i == 0 ? output_ : error_) = -1;
    }
  }
  return true;
}

bool ToolSession::waitForOutput(std::string_view text, int count, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Counts over everything printed since the start, not since the last call.
  while (countOf(run_.standardOutput, text) < count) {
    if (std::chrono::steady_clock::now() >= end || output_ < 0) return false;
    readSome(std::chrono::milliseconds(100));
  }
  return true;
}

void ToolSession::type(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("the tool does not read its input");
}

ToolRun ToolSession::finish() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  // Drained before waitpid, since a tool blocked on a full pipe would never exit.
  while (readSome(std::chrono::milliseconds(1000))) {
  }
  int status = 0;
  ::waitpid(child_, &status, 0);
  // As a shell reports it: killed by signal 9 gives 137.
  run_.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run_;
}

ToolRun runTool(const TestMachine& machine, const std::vector<std::string>& arguments,
                std::string_view answers) {
  ToolSession session(machine, arguments);
  // "y\nn" types two lines and "y\n" just one, with no empty line after it.
  for (std::size_t start = 0; start < answers.size();) {
    const auto end = answers.find('\n', start);
    session.type(answers.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return session.finish();
}

}  // namespace quiltest
