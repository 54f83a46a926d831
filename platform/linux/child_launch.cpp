// fork() rather than posix_spawn(): the child must clear its supplementary
// groups and change ids before it runs the program. Between fork() and
// execve() the child calls only async-signal-safe functions, on data laid
// out beforehand, and reports a failure through a close-on-exec pipe, so
// that a launch that cannot happen is an error and not a child exiting 127.
#include "platform/linux/child_launch.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/child_reaper.h"
#include "platform/posix/system_error.h"
#include "platform/string_format.h"

namespace platform::linuxos {
namespace {

using posix::systemError;
using posix::UniqueFd;

// The step of the child's preparation that failed, sent with its errno.
enum class ChildStep : int { Session, Streams, Groups, GroupId, UserId, Descriptors, Execute };

struct ChildFailure {
  ChildStep step;
  int error;
};

const char* operationOf(ChildStep step) {
  switch (step) {
    case ChildStep::Session: return "launch (new session)";
    case ChildStep::Streams: return "launch (standard streams)";
    case ChildStep::Groups: return "launch (supplementary groups)";
    case ChildStep::GroupId: return "launch (group id)";
    case ChildStep::UserId: return "launch (user id)";
    case ChildStep::Descriptors: return "launch (descriptors)";
    case ChildStep::Execute: return "launch";
  }
  return "launch";
}

// What the child reads besides the plan, laid out before fork() so that the
// child allocates nothing.
struct PreparedChild {
  explicit PreparedChild(const ChildPlan& plan)
      : plan(plan),
        argv(pointersTo(plan.arguments)),
        envp(pointersTo(plan.environment)),
        changesIds(plan.userId || plan.groupId) {
    sigemptyset(&emptyMask);
  }

  static std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
  }

  const ChildPlan& plan;
  std::vector<char*> argv;
  std::vector<char*> envp;
  bool changesIds;
  sigset_t emptyMask;
};

[[noreturn]] void runChild(const PreparedChild& child, int reportFd) {
  const ChildPlan& plan = child.plan;
  const auto fail = [reportFd](ChildStep step) {
    ChildFailure failure{step, errno};
    (void)!::write(reportFd, &failure, sizeof failure);
    ::_exit(127);
  };

  // Ignored signals stay ignored across execve(); the program starts clean.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
    ::sigaction(signalNumber, &byDefault, nullptr);
  ::sigprocmask(SIG_SETMASK, &child.emptyMask, nullptr);

  if (plan.newSession && ::setsid() < 0) fail(ChildStep::Session);
  for (int stream = 0; stream < 3; ++stream) {
    if (plan.streams[stream] >= 0 && ::dup2(plan.streams[stream], stream) < 0)
      fail(ChildStep::Streams);
  }
  // Raw system calls: this thread alone, without the C library's
  // cross-thread machinery, which is not safe after fork().
  if (child.changesIds && ::syscall(SYS_setgroups, 0, nullptr) != 0) fail(ChildStep::Groups);
  if (plan.groupId && ::syscall(SYS_setgid, *plan.groupId) != 0) fail(ChildStep::GroupId);
  if (plan.userId && ::syscall(SYS_setuid, *plan.userId) != 0) fail(ChildStep::UserId);
  // Inherited descriptors end at execve(); the report pipe stays open until
  // then because it is close-on-exec too.
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) fail(ChildStep::Descriptors);

  if (plan.executableFd >= 0) {
    ::syscall(SYS_execveat, plan.executableFd, "", child.argv.data(), child.envp.data(),
              AT_EMPTY_PATH);
  } else {
    ::execve(plan.hostExecutable.c_str(), child.argv.data(), child.envp.data());
  }
  fail(ChildStep::Execute);
  ::_exit(127);
}

Termination terminationOf(int status) {
  if (WIFSIGNALED(status)) return Termination{TerminationReason::UncaughtSignal, WTERMSIG(status)};
  return Termination{TerminationReason::Exit, WEXITSTATUS(status)};
}

Result<Termination> waitFor(ProcessId pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return systemError(errno, "wait", "");
  }
  return terminationOf(status);
}

class ForkedChild final : public ChildProcess {
 public:
  explicit ForkedChild(ProcessId pid) : pid_(pid) {}
  ~ForkedChild() override {
    if (!waited_) reapWhenDone(pid_);
  }

  ProcessId processId() const override { return pid_; }

  Result<Termination> wait() override {
    if (waited_) return alreadyWaited();
    waited_ = true;
    return waitFor(pid_);
  }

  Result<std::optional<Termination>> poll() override {
    if (waited_) return alreadyWaited();
    int status = 0;
    pid_t ended;
    do ended = ::waitpid(pid_, &status, WNOHANG);
    while (ended < 0 && errno == EINTR);
    if (ended < 0) return systemError(errno, "wait", "");
    if (ended == 0) return std::optional<Termination>();
    waited_ = true;
    return std::optional<Termination>(terminationOf(status));
  }

  Status kill() override {
    // Once reaped, the number may be another process's.
    if (waited_) return alreadyWaited();
    if (::kill(pid_, SIGKILL) != 0) return systemError(errno, "kill", "");
    return Status::success();
  }

 private:
  Error alreadyWaited() const {
    return Error(ErrorCode::InvalidArgument, "wait", "",
                 format("Process %d has already been waited for.", pid_), ECHILD);
  }

  ProcessId pid_;
  bool waited_ = false;
};

}  // namespace

// Kept clear of 0-2 so that moving it onto a standard stream never collides.
Result<UniqueFd> aboveStandardStreams(int fd, std::string_view operation, std::string_view path) {
  UniqueFd opened(fd);
  if (!opened.valid()) return systemError(errno, operation, path);
  UniqueFd moved(::fcntl(opened.get(), F_DUPFD_CLOEXEC, 3));
  if (!moved.valid()) return systemError(errno, operation, path);
  return moved;
}

Result<std::unique_ptr<ChildProcess>> startChild(const ChildPlan& plan,
                                                 std::string_view executable) {
  const PreparedChild child(plan);
  int reportPipe[2];
  if (::pipe2(reportPipe, O_CLOEXEC) != 0) return systemError(errno, "launch", executable);
  UniqueFd reportRead(reportPipe[0]);
  UniqueFd reportWrite(reportPipe[1]);

  // No handler of ours may run in the child before it resets them.
  sigset_t everything, previous;
  sigfillset(&everything);
  ::pthread_sigmask(SIG_SETMASK, &everything, &previous);
  pid_t pid = ::fork();
  if (pid == 0) runChild(child, reportWrite.get());
  int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return systemError(forkError, "launch", executable);
  reportWrite.reset();

  ChildFailure failure{};
  ssize_t got;
  do got = ::read(reportRead.get(), &failure, sizeof failure);
  while (got < 0 && errno == EINTR);
  // execve() closed the pipe: it runs.
  if (got == 0) return std::unique_ptr<ChildProcess>(std::make_unique<ForkedChild>(pid));

  (void)waitFor(pid);
  if (got != static_cast<ssize_t>(sizeof failure)) return systemError(EIO, "launch", executable);
  return systemError(failure.error, operationOf(failure.step), executable);
}

Status dropPrivilegesTo(std::uint32_t userId, std::uint32_t groupId) {
  if (::setgroups(0, nullptr) != 0)
    return systemError(errno, "drop privileges (supplementary groups)", "");
  if (::setgid(groupId) != 0) return systemError(errno, "drop privileges (group id)", "");
  if (::setuid(userId) != 0) return systemError(errno, "drop privileges (user id)", "");
  // Every id, saved ones included, must now be the target: nothing left to
  // regain root with.
  uid_t realUser, effectiveUser, savedUser;
  gid_t realGroup, effectiveGroup, savedGroup;
  if (::getresuid(&realUser, &effectiveUser, &savedUser) != 0 ||
      ::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0 ||
      realUser != userId || effectiveUser != userId || savedUser != userId ||
      realGroup != groupId || effectiveGroup != groupId || savedGroup != groupId) {
    return Error(ErrorCode::PermissionDenied, "drop privileges", "",
                 format("The process couldn’t change to user %d and group %d.",
                        static_cast<long long>(userId), static_cast<long long>(groupId)),
                 EPERM);
  }
  return Status::success();
}

}  // namespace platform::linuxos
