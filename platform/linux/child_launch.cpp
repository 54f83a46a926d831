// A vfork-style clone() rather than fork(): the child borrows our memory
// until execve() while this thread sleeps, so a launch neither copies our
// page tables nor leaves us the copy-on-write faults that follow a fork();
// and rather than posix_spawn(): the child must clear its supplementary
// groups and change ids before it runs the program. The child runs on a
// stack of its own, calls only async-signal-safe functions and raw system
// calls on data laid out beforehand, and writes nothing of ours but the
// failure it reports, so that a launch that cannot happen is an error and
// not a child exiting 127.
#include "platform/linux/child_launch.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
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
  bool failed = false;
  ChildStep step = ChildStep::Execute;
  int error = 0;
};

// Ample for the few calls the child makes before execve().
constexpr std::size_t kChildStackSize = 64 * 1024;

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

// What the child reads besides the plan, laid out before the clone() so
// that the child allocates nothing, and where it reports its failure.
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
  ChildFailure failure;
};

int runChild(void* prepared) {
  PreparedChild& child = *static_cast<PreparedChild*>(prepared);
  const ChildPlan& plan = child.plan;
  const auto fail = [&child](ChildStep step) {
    child.failure = {true, step, errno};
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
  // Raw system calls: the child alone, without the C library's machinery
  // that would change the ids of all our threads.
  if (child.changesIds && ::syscall(SYS_setgroups, 0, nullptr) != 0) fail(ChildStep::Groups);
  if (plan.groupId && ::syscall(SYS_setgid, *plan.groupId) != 0) fail(ChildStep::GroupId);
  if (plan.userId && ::syscall(SYS_setuid, *plan.userId) != 0) fail(ChildStep::UserId);
  // Inherited descriptors end at execve().
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) fail(ChildStep::Descriptors);

  if (plan.executableFd >= 0) {
    ::syscall(SYS_execveat, plan.executableFd, "", child.argv.data(), child.envp.data(),
              AT_EMPTY_PATH);
  } else {
    ::execve(plan.hostExecutable.c_str(), child.argv.data(), child.envp.data());
  }
  fail(ChildStep::Execute);
  return 127;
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

class LaunchedChild final : public ChildProcess {
 public:
  explicit LaunchedChild(ProcessId pid) : pid_(pid) {}
  ~LaunchedChild() override {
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
  PreparedChild child(plan);
  void* stack = ::mmap(nullptr, kChildStackSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return systemError(errno, "launch", executable);

  // No handler of ours may run in the child before it resets them.
  sigset_t everything, previous;
  sigfillset(&everything);
  ::pthread_sigmask(SIG_SETMASK, &everything, &previous);
  // Returns once the child has called execve() or ended.
  const pid_t pid = ::clone(runChild, static_cast<char*>(stack) + kChildStackSize,
                            CLONE_VM | CLONE_VFORK | SIGCHLD, &child);
  const int cloneError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::munmap(stack, kChildStackSize);
  if (pid < 0) return systemError(cloneError, "launch", executable);
  if (!child.failure.failed)
    return std::unique_ptr<ChildProcess>(std::make_unique<LaunchedChild>(pid));

  (void)waitFor(pid);
  return systemError(child.failure.error, operationOf(child.failure.step), executable);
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
