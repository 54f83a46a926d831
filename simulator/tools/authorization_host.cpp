// The simulated Mac's authorization host: grants a right to the process that
// started it, as far as the machine's rules allow that process's user, and
// keeps the record only root may write (platform/hosted/authorization_grants.h).
// The machine builder installs it set-user-ID root. It believes nothing its
// caller says but the right's name: the caller is its parent and real user
// as the kernel knows them, the machine is the one the program lies in, and
// its environment is not read.
//
//   authorizationhost grant RIGHT    the form in hex on standard output
//   authorizationhost destroy        the form in hex on standard input
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/hosted/authorization_grants.h"
#include "platform/hosted/conventions/authorization_records.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/hosted_platform.h"
#include "platform/hosted/machine_root.h"
#include "platform/platform.h"

namespace {

namespace hosted = platform::hosted;
namespace conventions = platform::hosted::conventions;

constexpr int kFailed = 3;

// The machine this copy of the program lies in, by the kernel's name for it.
std::optional<std::string> hostRootOfThisProgram() {
  char target[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
  const std::string program(target, static_cast<std::size_t>(length));
  const std::string_view installed = conventions::kAuthorizationHostPath;
  if (!program.ends_with(installed) || program.size() == installed.size()) return std::nullopt;
  return program.substr(0, program.size() - installed.size());
}

}  // namespace

int main(int argc, char** argv) {
  const pid_t caller = ::getppid();
  const platform::AuthorizedProcess process{caller, static_cast<std::uint32_t>(::getuid())};
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "grant" && argc == 3) || (mode == "destroy" && argc == 2))) {
    std::fprintf(stderr, "usage: see the top of authorization_host.cpp\n");
    return kFailed;
  }
  const auto hostRoot = hostRootOfThisProgram();
  if (!hostRoot) return kFailed;
  auto root = hosted::MachineRoot::open(*hostRoot);
  // Only as the machine's owner are the records its to keep: a copy that
  // is not set-user-ID, or one linked into a folder somebody else owns,
  // grants nothing.
  if (!root || ::geteuid() != hosted::machineOwnerOf(**root)) return kFailed;
  if (!platform::RunLoop::install(platform::makeRunLoop())) return kFailed;
  auto machine = hosted::HostedPlatform::open(*hostRoot, platform::RunLoop::current());
  if (!machine) return kFailed;
  const platform::Services& services = (*machine)->services();
  const std::uint32_t owner = hosted::machineOwnerOf(**root);

  if (mode == "destroy") {
    std::string hex;
    std::getline(std::cin, hex);
    const auto form = conventions::externalFormOfHex(hex);
    return form && hosted::removeAuthorization(services.files, owner, *form, process)
               ? hosted::kAuthorizationHostGranted
               : kFailed;
  }

  const std::string right = argv[2];
  switch (hosted::statusOfRight(services.files, services.users, right, process.userId, owner)) {
    case platform::kAuthorizationSuccess:
      break;
    case platform::kAuthorizationCanceled:
      return hosted::kAuthorizationHostCanceled;
    default:
      return hosted::kAuthorizationHostDenied;
  }
  const auto form =
      hosted::recordAuthorization(services.files, services.clock, owner, right, process);
  if (!form) return kFailed;
  // A caller that ended meanwhile may have left its id to another process.
  if (::getppid() != caller) {
    (void)hosted::removeAuthorization(services.files, owner, *form, process);
    return kFailed;
  }
  std::cout << conventions::hexOfExternalForm(*form) << '\n';
  return std::cout.flush() ? hosted::kAuthorizationHostGranted : kFailed;
}
