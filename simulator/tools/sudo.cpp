// sudo: runs a command as another user of the machine.
//
//   sudo [-u USER] [--] COMMAND [ARGUMENTS...]
//
// USER comes from the machine's user database (root by default). Only root
// may become someone else: nobody here knows a password. The command gets a
// clean environment with the user's HOME, USER and LOGNAME, no shell, and
// its exit status is sudo's.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/users.h"
#include "simulator/tools/tools.h"

namespace simulator::tools {
namespace {

constexpr const char* kSecurePath = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
constexpr const char* kSecurePathFolders[] = {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin",
                                              "/sbin"};

struct Request {
  std::string userName = "root";
  std::string command;
  std::vector<std::string> arguments;
};

int usage() {
  std::fputs("usage: sudo [-u user] command [arguments...]\n", stderr);
  return 1;
}

std::optional<Request> parseRequest(const Arguments& arguments) {
  Request request;
  std::size_t i = 0;
  for (; i < arguments.size() && arguments[i].starts_with("-"); ++i) {
    if (arguments[i] == "--") {
      ++i;
      break;
    }
    if (arguments[i] != "-u" || i + 1 == arguments.size()) return std::nullopt;
    request.userName = arguments[++i];
  }
  if (i == arguments.size()) return std::nullopt;
  request.command = arguments[i];
  request.arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
  return request;
}

// A bare name is looked for in the secure path, inside the machine root.
std::optional<std::string> executableFor(const platform::Services& services,
                                         const std::string& command) {
  if (platform::path::isAbsolute(command)) return command;
  if (command.find('/') != std::string::npos) return std::nullopt;
  for (const char* folder : kSecurePathFolders) {
    const std::string candidate = platform::path::appendingComponent(folder, command);
    if (services.files.exists(candidate) && !services.files.isDirectory(candidate))
      return candidate;
  }
  return std::nullopt;
}

}  // namespace

int sudo(const platform::Services& services, const Arguments& arguments) {
  const auto request = parseRequest(arguments);
  if (!request) return usage();
  const auto user = services.users.userNamed(request->userName);
  if (!user) {
    std::fprintf(stderr, "sudo: unknown user %s\n", request->userName.c_str());
    return 1;
  }
  const std::uint32_t caller = services.processes.currentUserId();
  if (caller != 0 && caller != user->uid) {
    std::fputs("sudo: a password is required\n", stderr);
    return 1;
  }
  const auto executable = executableFor(services, request->command);
  if (!executable) {
    std::fprintf(stderr, "sudo: %s: command not found\n", request->command.c_str());
    return 1;
  }

  platform::LaunchOptions options;
  options.environment = {
      {"HOME", user->home},
      {"USER", user->name},
      {"LOGNAME", user->name},
      {"PATH", kSecurePath},
  };
  if (caller == 0) {
    options.userId = user->uid;
    options.groupId = user->gid;
  }
  const auto termination = services.processes.run(*executable, request->arguments, options);
  if (!termination) {
    std::fprintf(stderr, "sudo: %s: %s\n", request->command.c_str(),
                 termination.error().localizedDescription().c_str());
    return 1;
  }
  if (termination->reason == platform::TerminationReason::UncaughtSignal)
    return 128 + termination->status;
  return termination->status;
}

}  // namespace simulator::tools
