// Child processes started from macOS paths inside the machine root.
//
// A program launched only once its signature holds runs from the sealed copy
// that was judged (sealed_code.h), started through its descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <utility>

#include "platform/code_signing.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/sealed_code.h"
#include "platform/linux/child_launch.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/string_format.h"

// Starts children and answers questions about the current process. Both ways to launch check the
// path and meet in launchChild, which has planLaunch fill in a plan and passes it to startChild;
// launchSatisfying first obtains a sealed copy and sends its descriptor along. The plan holds bare
// descriptor numbers, so their owners must stay alive until startChild returns.
extern char** environ;

namespace platform::hosted {
namespace {

constexpr const char* kCleanPath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
constexpr CodeUse kProgramUse{"launch", "program", "run", kMaximumProgramSize};

// The child gets only what the options name, not this process's own variables. Given just LANG=C
// it receives LANG=C, without a PATH, and the machine root's variable unless the root is the real
// one.
std::vector<std::string> childEnvironment(const MachineRoot& root, const LaunchOptions& options) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : options.environment) {
    // The machine root is inherited, never chosen by the caller.
    if (name != kMachineRootVariable) entries.push_back(name + "=" + value);
  }
  // Must come before the machine root is added, or a child given no variables would be left
  // without a PATH. Options that name only the machine root variable also end up here.
  if (entries.empty()) entries.emplace_back(kCleanPath);
  if (!root.isRealRoot())
    entries.push_back(std::string(kMachineRootVariable) + "=" + root.hostPath());
  return entries;
}

// Looks at the text alone; whether the file exists shows later.
Status checkAbsolute(std::string_view executable) {
  if (path::isAbsolute(executable)) return Status::success();
  return Error(ErrorCode::InvalidArgument, "launch", std::string(executable),
               format("The launch path “%@” isn’t absolute.", executable), EINVAL);
}

// `sealedCopy`: the program to run in place of the file at `executable`.
Result<linuxos::ChildPlan> planLaunch(const MachineRoot& root, std::string_view executable,
                                      const std::vector<std::string>& arguments,
                                      const LaunchOptions& options, const UniqueFd& sealedCopy,
                                      UniqueFd (&streamFds)[2]) {
  linuxos::ChildPlan plan;
  // Either the descriptor or the host path is set, not both. With a sealed copy the path is not
  // resolved here, so whatever lies there now has no part in the launch.
  if (sealedCopy.valid()) {
    plan.executableFd = sealedCopy.get();
  } else {
    auto hostExecutable = root.hostPathOf(executable, "launch");
    if (!hostExecutable) return hostExecutable.error();
    plan.hostExecutable = std::move(hostExecutable).value();
  }
  // The child sees the macOS path as its argument zero, even when it runs from a host path or a
  // descriptor.
  plan.arguments.emplace_back(executable);
  plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
  plan.environment = childEnvironment(root, options);
  plan.newSession = options.daemon;
  plan.userId = options.userId;
  plan.groupId = options.groupId;

  UniqueFd& nullDevice = streamFds[0];
  UniqueFd& output = streamFds[1];
  // The null device comes first and an output path then replaces streams 1 and 2, so a daemon with
  // an output file still reads from /dev/null. Without either option the plan's streams keep their
  // defaults.
  if (options.daemon) {
    auto opened = linuxos::aboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC), "launch",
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
    // release() gives the number up, so `opened` no longer closes it and `output` owns the
    // descriptor that comes back.
    auto moved = linuxos::aboveStandardStreams(opened->release(), "launch", *options.outputPath);
    if (!moved) return moved.error();
    output = std::move(moved).value();
    // Output and errors share one descriptor, and O_APPEND without O_TRUNC adds them after what
    // the file already holds.
    plan.streams[1] = plan.streams[2] = output.get();
  }
  return plan;
}

Result<std::unique_ptr<ChildProcess>> launchChild(const MachineRoot& root,
                                                  std::string_view executable,
                                                  const std::vector<std::string>& arguments,
                                                  const LaunchOptions& options,
                                                  const UniqueFd& sealedCopy) {
  // Slot 0 is for the null device, slot 1 for the output file; one not needed stays invalid. Both
  // close on return, also when planning fails halfway.
  UniqueFd streamFds[2];
  auto plan = planLaunch(root, executable, arguments, options, sealedCopy, streamFds);
  if (!plan) return plan.error();
  return linuxos::startChild(*plan, executable);
}

class HostedProcesses final : public Processes {
 public:
  explicit HostedProcesses(const MachineRoot& root) : root_(root) {}

  using Processes::launch;

  ProcessId currentProcessId() override { return ::getpid(); }
  ProcessId parentProcessId() override { return ::getppid(); }
  // The real user id, not the effective one.
  std::uint32_t currentUserId() override { return static_cast<std::uint32_t>(::getuid()); }

  std::map<std::string, std::string> environment() override {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
      std::string_view text(*entry);
      // Splits at the first equals sign, so "A=b=c" gives A the value "b=c". An entry without one
      // is skipped, and of two with the same name the first is kept, as emplace does not
      // overwrite.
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
    // The empty descriptor makes planLaunch take the path branch.
    return launchChild(root_, executable, arguments, options, UniqueFd());
  }

  Result<std::unique_ptr<ChildProcess>> launchSatisfying(std::string_view executable,
                                                         const std::vector<std::string>& arguments,
                                                         const CodeRequirement& requirement,
                                                         const LaunchOptions& options) override {
    QUIL_RETURN_IF_ERROR(checkAbsolute(executable));
    // A copy that cannot be had returns its error here, before anything is started. `copy` must
    // live through launchChild, since the plan only borrows its number.
    QUIL_ASSIGN_OR_RETURN(copy, sealedCopySatisfying(root_, executable, requirement, kProgramUse));
    return launchChild(root_, executable, arguments, options, copy);
  }

  Status dropPrivileges(std::uint32_t userId, std::uint32_t groupId) override {
    return linuxos::dropPrivilegesTo(userId, groupId);
  }

 private:
  const MachineRoot& root_;
};

}  // namespace

// Only a reference to `root` is kept, so it must outlive the returned object.
std::unique_ptr<Processes> makeHostedProcesses(const MachineRoot& root) {
  return std::make_unique<HostedProcesses>(root);
}

}  // namespace platform::hosted
