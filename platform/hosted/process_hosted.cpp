// Child processes started from macOS paths inside the machine root.
//
// fork() rather than posix_spawn(): the child must clear its supplementary
// groups and change ids before it runs the program. Between fork() and
// execve() the child calls only async-signal-safe functions, on data laid
// out beforehand, and reports a failure through a close-on-exec pipe, so
// that a launch that cannot happen is an error and not a child exiting 127.
//
// A program launched only once its signature holds runs from the sealed copy
// that was judged (sealed_code.h), started through its descriptor.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/code_signing.h"
#include "platform/hosted/child_reaper.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/sealed_code.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/string_format.h"

extern char** environ;

namespace platform::hosted {
namespace {

constexpr const char* kCleanPath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
constexpr CodeUse kProgramUse{"launch", "program", "run"};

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

// Everything the child needs, prepared before fork() so that the child
// allocates nothing.
struct ChildPlan {
  std::string hostExecutable;
  // The sealed copy to run instead, when there is one.
  int executableFd = -1;
  std::vector<std::string> argumentStorage;
  std::vector<std::string> environmentStorage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  bool newSession = false;
  // Descriptors (>= 3, close-on-exec) to put on 0, 1 and 2; -1 keeps ours.
  int streams[3] = {-1, -1, -1};
  bool changesIds = false;
  std::optional<std::uint32_t> userId;
  std::optional<std::uint32_t> groupId;
  sigset_t emptyMask;
};

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> childEnvironment(const MachineRoot& root, const LaunchOptions& options) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : options.environment) {
    // The machine root is inherited, never chosen by the caller.
    if (name != kMachineRootVariable) entries.push_back(name + "=" + value);
  }
  if (entries.empty()) entries.emplace_back(kCleanPath);
  if (!root.isRealRoot())
    entries.push_back(std::string(kMachineRootVariable) + "=" + root.hostPath());
  return entries;
}

// Kept clear of 0-2 so that moving it onto a standard stream never collides.
Result<UniqueFd> aboveStandardStreams(int fd, std::string_view operation,
                                      std::string_view path) {
  UniqueFd opened(fd);
  if (!opened.valid()) return systemError(errno, operation, path);
  UniqueFd moved(::fcntl(opened.get(), F_DUPFD_CLOEXEC, 3));
  if (!moved.valid()) return systemError(errno, operation, path);
  return moved;
}

[[noreturn]] void runChild(const ChildPlan& plan, int reportFd) {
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
  ::sigprocmask(SIG_SETMASK, &plan.emptyMask, nullptr);

  if (plan.newSession && ::setsid() < 0) fail(ChildStep::Session);
  for (int stream = 0; stream < 3; ++stream) {
    if (plan.streams[stream] >= 0 && ::dup2(plan.streams[stream], stream) < 0)
      fail(ChildStep::Streams);
  }
  // Raw system calls: this thread alone, without the C library's
  // cross-thread machinery, which is not safe after fork().
  if (plan.changesIds && ::syscall(SYS_setgroups, 0, nullptr) != 0) fail(ChildStep::Groups);
  if (plan.groupId && ::syscall(SYS_setgid, *plan.groupId) != 0) fail(ChildStep::GroupId);
  if (plan.userId && ::syscall(SYS_setuid, *plan.userId) != 0) fail(ChildStep::UserId);
  // Inherited descriptors end at execve(); the report pipe stays open until
  // then because it is close-on-exec too.
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) fail(ChildStep::Descriptors);

  if (plan.executableFd >= 0) {
    ::syscall(SYS_execveat, plan.executableFd, "", plan.argv.data(), plan.envp.data(),
              AT_EMPTY_PATH);
  } else {
    ::execve(plan.hostExecutable.c_str(), plan.argv.data(), plan.envp.data());
  }
  fail(ChildStep::Execute);
  ::_exit(127);
}

Status checkAbsolute(std::string_view executable) {
  if (path::isAbsolute(executable)) return Status::success();
  return Error(ErrorCode::InvalidArgument, "launch", std::string(executable),
               format("The launch path “%@” isn’t absolute.", executable), EINVAL);
}

// `sealedCopy`: the program to run in place of the file at `executable`.
Result<ChildPlan> planLaunch(const MachineRoot& root, std::string_view executable,
                             const std::vector<std::string>& arguments,
                             const LaunchOptions& options, const UniqueFd& sealedCopy,
                             UniqueFd (&streamFds)[2]) {
  ChildPlan plan;
  if (sealedCopy.valid()) {
    plan.executableFd = sealedCopy.get();
  } else {
    auto hostExecutable = root.hostPathOf(executable, "launch");
    if (!hostExecutable) return hostExecutable.error();
    plan.hostExecutable = std::move(hostExecutable).value();
  }
  plan.argumentStorage.emplace_back(executable);
  plan.argumentStorage.insert(plan.argumentStorage.end(), arguments.begin(), arguments.end());
  plan.environmentStorage = childEnvironment(root, options);
  plan.argv = pointersTo(plan.argumentStorage);
  plan.envp = pointersTo(plan.environmentStorage);
  plan.newSession = options.daemon;
  plan.userId = options.userId;
  plan.groupId = options.groupId;
  plan.changesIds = options.userId || options.groupId;
  sigemptyset(&plan.emptyMask);

  UniqueFd& nullDevice = streamFds[0];
  UniqueFd& output = streamFds[1];
  if (options.daemon) {
    auto opened = aboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC), "launch",
                                       "/dev/null");
    if (!opened) return opened.error();
    nullDevice = std::move(opened).value();
    for (int& stream : plan.streams) stream = nullDevice.get();
  }
  if (options.outputPath) {
    // Often in a folder users can write: a link planted there is refused.
    auto opened = root.open(*options.outputPath,
                            O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NOFOLLOW, 0644, "launch");
    if (!opened) return opened.error();
    auto moved = aboveStandardStreams(opened->release(), "launch", *options.outputPath);
    if (!moved) return moved.error();
    output = std::move(moved).value();
    plan.streams[1] = plan.streams[2] = output.get();
  }
  return plan;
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

class HostedChildProcess final : public ChildProcess {
 public:
  explicit HostedChildProcess(ProcessId pid) : pid_(pid) {}
  ~HostedChildProcess() override {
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

Result<std::unique_ptr<ChildProcess>> launchChild(const MachineRoot& root,
                                                  std::string_view executable,
                                                  const std::vector<std::string>& arguments,
                                                  const LaunchOptions& options,
                                                  const UniqueFd& sealedCopy) {
  UniqueFd streamFds[2];
  auto plan = planLaunch(root, executable, arguments, options, sealedCopy, streamFds);
  if (!plan) return plan.error();

  int reportPipe[2];
  if (::pipe2(reportPipe, O_CLOEXEC) != 0) return systemError(errno, "launch", executable);
  UniqueFd reportRead(reportPipe[0]);
  UniqueFd reportWrite(reportPipe[1]);

  // No handler of ours may run in the child before it resets them.
  sigset_t everything, previous;
  sigfillset(&everything);
  ::pthread_sigmask(SIG_SETMASK, &everything, &previous);
  pid_t pid = ::fork();
  if (pid == 0) runChild(*plan, reportWrite.get());
  int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return systemError(forkError, "launch", executable);
  reportWrite.reset();

  ChildFailure failure{};
  ssize_t got;
  do got = ::read(reportRead.get(), &failure, sizeof failure);
  while (got < 0 && errno == EINTR);
  // execve() closed the pipe: it runs.
  if (got == 0) return std::unique_ptr<ChildProcess>(std::make_unique<HostedChildProcess>(pid));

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

class HostedProcesses final : public Processes {
 public:
  explicit HostedProcesses(const MachineRoot& root) : root_(root) {}

  using Processes::launch;

  ProcessId currentProcessId() override { return ::getpid(); }
  ProcessId parentProcessId() override { return ::getppid(); }
  std::uint32_t currentUserId() override { return static_cast<std::uint32_t>(::getuid()); }

  std::map<std::string, std::string> environment() override {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
      std::string_view text(*entry);
      size_t equals = text.find('=');
      if (equals == std::string_view::npos) continue;
      variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
  }

  Result<std::unique_ptr<ChildProcess>> launch(std::string_view executable,
                                               const std::vector<std::string>& arguments,
                                               const LaunchOptions& options) override {
    QUIL_RETURN_IF_ERROR(checkAbsolute(executable));
    return launchChild(root_, executable, arguments, options, UniqueFd());
  }

  Result<std::unique_ptr<ChildProcess>> launchSatisfying(std::string_view executable,
                                                         const std::vector<std::string>& arguments,
                                                         const CodeRequirement& requirement,
                                                         const LaunchOptions& options) override {
    QUIL_RETURN_IF_ERROR(checkAbsolute(executable));
    QUIL_ASSIGN_OR_RETURN(copy, sealedCopySatisfying(root_, executable, requirement, kProgramUse));
    return launchChild(root_, executable, arguments, options, copy);
  }

  Status dropPrivileges(std::uint32_t userId, std::uint32_t groupId) override {
    return dropPrivilegesTo(userId, groupId);
  }

 private:
  const MachineRoot& root_;
};

}  // namespace

std::unique_ptr<Processes> makeHostedProcesses(const MachineRoot& root) {
  return std::make_unique<HostedProcesses>(root);
}

}  // namespace platform::hosted
