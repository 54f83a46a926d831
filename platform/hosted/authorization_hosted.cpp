// Authorization by the machine's rules file: nobody is asked, the rule of
// the right answers. A rules file that cannot be read or is malformed, and
// a right whose entry is malformed, refuse: a broken file never grants.
//
// An authorization another process can check is a record that only root
// writes (authorization_grants.h). A process that runs as root keeps it
// itself; any other asks the authorization host, a set-user-ID program that
// learns from the kernel who asked, answers with the form on a pipe, and so
// is the only way a user's process gets a record at all.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/authorization.h"
#include "platform/hosted/authorization_grants.h"
#include "platform/hosted/conventions/authorization_records.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/linux/process_start.h"
#include "platform/posix/descriptor_io.h"
#include "platform/posix/unique_fd.h"

namespace platform::hosted {
namespace {

using posix::readAll;
using posix::UniqueFd;
using posix::writeAll;

// What the authorization host's exit status says.
AuthorizationStatus statusOfHostExit(int waitStatus) {
  if (!WIFEXITED(waitStatus)) return kAuthorizationInternal;
  switch (WEXITSTATUS(waitStatus)) {
    case kAuthorizationHostGranted:
      return kAuthorizationSuccess;
    case kAuthorizationHostDenied:
      return kAuthorizationDenied;
    case kAuthorizationHostCanceled:
      return kAuthorizationCanceled;
    default:
      return kAuthorizationInternal;
  }
}

struct HostAnswer {
  AuthorizationStatus status;
  std::string output;
};

// Runs the authorization host with `arguments`, `input` (a line, far less
// than a pipe holds) on its standard input, nothing in its environment.
HostAnswer askHost(const MachineRoot& root, const std::vector<std::string>& arguments,
                   std::string_view input) {
  const auto host = root.hostPathOf(conventions::kAuthorizationHostPath, "ask authorization host");
  int in[2], out[2];
  if (!host || linuxos::makeClosingPipe(in) != 0) return {kAuthorizationInternal, {}};
  UniqueFd inRead(in[0]), inWrite(in[1]);
  // Written before the host starts, so that a host that ends without
  // reading it cannot end this process with SIGPIPE.
  if (writeAll(inWrite.get(), input) != 0) return {kAuthorizationInternal, {}};
  inWrite.reset();
  if (linuxos::makeClosingPipe(out) != 0) return {kAuthorizationInternal, {}};
  UniqueFd outRead(out[0]), outWrite(out[1]);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
  ::posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
  std::vector<std::string> argv{std::string(conventions::kAuthorizationHostPath)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  char* environment[] = {nullptr};
  pid_t child = -1;
  const int spawned =
      ::posix_spawn(&child, host->c_str(), &actions, nullptr, pointers.data(), environment);
  ::posix_spawn_file_actions_destroy(&actions);
  inRead.reset();
  outWrite.reset();
  if (spawned != 0) return {kAuthorizationInternal, {}};

  std::string output;
  const int read = readAll(outRead.get(), output, 4096);
  int waitStatus = 0;
  while (::waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  const AuthorizationStatus status = statusOfHostExit(waitStatus);
  return {read == 0 ? status : kAuthorizationInternal, std::move(output)};
}

class HostedAuthorization final : public Authorization {
 public:
  HostedAuthorization(const MachineRoot& root, FileSystem& files, UserDatabase& users,
                      const Clock& clock)
      : root_(root), files_(files), users_(users), clock_(clock) {}

  AuthorizationStatus createWithRight(std::string_view rightName) override {
    return statusOfRight(files_, users_, rightName, ::getuid(), machineOwnerOf(root_));
  }

  ExternalAuthorization createExternalForm(std::string_view rightName) override {
    const std::uint32_t owner = machineOwnerOf(root_);
    if (!keepsRecords(owner)) {
      const HostAnswer answer = askHost(root_, {"grant", std::string(rightName)}, {});
      if (answer.status != kAuthorizationSuccess) return {answer.status};
      const auto form = conventions::externalFormOfHex(
          std::string_view(answer.output).substr(0, 2 * kAuthorizationExternalFormLength));
      return form ? ExternalAuthorization{kAuthorizationSuccess, *form}
                  : ExternalAuthorization{kAuthorizationInternal};
    }
    const AuthorizationStatus status = statusOfRight(files_, users_, rightName, ::getuid(), owner);
    if (status != kAuthorizationSuccess) return {status};
    const auto form = recordAuthorization(files_, clock_, owner, rightName, self());
    return form ? ExternalAuthorization{kAuthorizationSuccess, *form}
                : ExternalAuthorization{kAuthorizationInternal};
  }

  void destroyExternalForm(const AuthorizationExternalForm& externalForm) override {
    const std::uint32_t owner = machineOwnerOf(root_);
    if (!keepsRecords(owner)) {
      askHost(root_, {"destroy"}, conventions::hexOfExternalForm(externalForm) + "\n");
      return;
    }
    (void)removeAuthorization(files_, owner, externalForm, self());
  }

  Status checkExternalForm(const AuthorizationExternalForm& externalForm,
                           std::string_view rightName, const AuthorizedProcess& process) override {
    return checkAuthorization(files_, clock_, machineOwnerOf(root_), externalForm, rightName,
                              process);
  }

 private:
  static bool keepsRecords(std::uint32_t owner) { return ::geteuid() == owner; }
  static AuthorizedProcess self() { return {::getpid(), ::getuid()}; }

  const MachineRoot& root_;
  FileSystem& files_;
  UserDatabase& users_;
  const Clock& clock_;
};

}  // namespace

std::unique_ptr<Authorization> makeHostedAuthorization(const MachineRoot& root, FileSystem& files,
                                                       UserDatabase& users, const Clock& clock) {
  return std::make_unique<HostedAuthorization>(root, files, users, clock);
}

}  // namespace platform::hosted
