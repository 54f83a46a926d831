/*
 * Lays a simulated machine in a temporary folder for a test, changes and inspects it, and runs
 * host programs against it. A constructor gives builder_ a fresh or copied root, openPlatform
 * opens the platform on it, and tearDown deletes the tree. Set-up goes through builder_ or the
 * MachineFiles it hands out, while inspection reads the host paths behind the macOS ones. check
 * and take turn failed results into exceptions that name the helper concerned. run translates a
 * macOS path and a user into a HostRun, which runHostProgram forks, drains and waits for.
 */
#include "simulator/testing/test_machine.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/hosted/machine_root.h"
#include "platform/path.h"
#include "platform/run_loop.h"
#include "simulator/machine/host_files.h"

namespace quiltest {
namespace {

namespace host = simulator::host;

[[noreturn]] void fail(std::string_view what, std::string_view detail) {
  throw std::runtime_error("TestMachine: " + std::string(what) + ": " + std::string(detail));
}

void check(const platform::Status& status, std::string_view what) {
  if (!status) fail(what, status.error().path() + ": " + status.error().localizedDescription());
}

// Unwraps a result or throws. It takes the result by value and moves the content out, so types
// that can only be moved work too.
template <typename T>
T take(platform::Result<T> result, std::string_view what) {
  if (!result) fail(what, result.error().path() + ": " + result.error().localizedDescription());
  return std::move(result).value();
}

// mkdtemp creates the folder as well as naming it, so each call gets a root that no parallel test
// shares.
std::string makeTemporaryRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quil-machine-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("mkdtemp", std::strerror(errno));
  return pattern;
}

// Reads both pipes to their end together, so that neither fills up while
// the other is waited on.
void collect(int outputFd, int errorFd, std::string& output, std::string& error) {
  pollfd streams[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
  std::string* sinks[2] = {&output, &error};
  // Counts the streams that have not ended; the loop runs until both have.
  int open = 2;
  while (open > 0) {
    if (::poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll", std::strerror(errno));
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: once the writers are gone poll may report only
      // a hang-up, and the read that answers 0 is what ends the stream.
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll skips negative descriptors, so -1 retires this stream while the other goes on. The
        // real descriptor stays with runHostProgram, which closes it. An interrupted read does not
        // come here and is tried again on the next round.
        streams[i].fd = -1;
        --open;
      }
    }
  }
}

// The pointers lead into the strings' own buffers, so `strings` must outlive the result and stay
// unchanged. The null at the end is what execve needs to find the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TestMachine::TestMachine(const MachineOptions& options) : builder_(makeTemporaryRoot()) {
  auto status = builder_.init(options);
  if (!status) {
    // A constructor that throws does not get its destructor run, so the root has to be deleted
    // before check throws.
    tearDown();
    check(status, "init");
  }
  openPlatform();
}

// No init here: the copied tree already holds a laid machine. The CopiedRoot wrapper keeps this
// constructor apart from the public one.
TestMachine::TestMachine(CopiedRoot copied) : builder_(std::move(copied.hostRoot)) {
  openPlatform();
}

std::unique_ptr<TestMachine> TestMachine::copyOf(const TestMachine& laid) {
  // The destination folder exists before cp runs, so --no-target-directory is needed: without it
  // cp would put the source as a subfolder inside `root` instead of filling `root` itself.
  std::string root = makeTemporaryRoot();
  // cp keeps what the machine's checks look at: owners, modes, links and
  // hard links within the tree.
  const ToolRun copy =
      runHostProgram({.executable = "/bin/cp",
                      .argv = {"cp", "-a", "--no-target-directory", laid.hostRoot(), root},
                      .environment = {{"PATH", "/usr/bin:/bin"}}});
  if (copy.exitStatus != 0) {
    // No TestMachine owns the root yet, so it is deleted by hand. An error in doing so is dropped
    // in favour of what cp reported.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    fail("copy the machine", copy.standardError);
  }
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<TestMachine>(new TestMachine(CopiedRoot{std::move(root)}));
}

void TestMachine::openPlatform() {
  auto opened = platform::hosted::HostedPlatform::open(hostRoot(), platform::RunLoop::current());
  if (!opened) {
    // Called from the constructors, so the same holds as for a failed init: clean up first, as no
    // destructor will. The check that follows is given an error and therefore throws.
    tearDown();
    check(platform::Status(opened.error()), "open the machine's platform");
  }
  platform_ = std::move(opened).value();
}

TestMachine::~TestMachine() { tearDown(); }

void TestMachine::tearDown() {
  // The platform goes before the tree it was opened on. The error-code form of remove_all is used
  // because this also runs in the destructor, which must not throw for a failed delete.
  platform_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(hostRoot(), ignored);
}

simulator::MachineFiles& TestMachine::machine() const {
  return *take(builder_.machine(), "open the machine's files");
}

// No name gives no owner, which leaves the choice to the callee; a name the machine does not know
// throws in user().
std::optional<simulator::Owner> TestMachine::ownerIds(
    const std::optional<std::string>& owner) const {
  if (!owner) return std::nullopt;
  const auto record = user(*owner);
  return simulator::Owner{record.uid, record.gid};
}

void TestMachine::writeFile(std::string_view macPath, std::string_view content,
                            std::optional<std::string> owner) const {
  // Missing parent folders are made first, with no owner passed on; `owner` goes to the file
  // alone.
  check(machine().makeMissingFolders(platform::path::deletingLastComponent(macPath)), "writeFile");
  check(machine().writeFile(macPath, content, 0644, ownerIds(owner)), "writeFile");
}

std::string TestMachine::readFile(std::string_view macPath) const {
  // Before `::` only namespaces, types and templates are looked up, so `host::` is the namespace
  // alias although `host(...)` is the member function.
  return take(host::readFile(host(macPath)), "readFile");
}

platform::plist::Parsed TestMachine::readPlist(std::string_view macPath) const {
  return take(platform::plist::parse(readFile(macPath)), "readPlist");
}

bool TestMachine::exists(std::string_view macPath) const {
  struct stat status;
  // lstat looks at the link itself, which is why a dangling one counts. Every failure reads as
  // absent, a denied search of a parent folder included.
  return ::lstat(host(macPath).c_str(), &status) == 0;
}

void TestMachine::makeFolder(std::string_view macPath, std::uint32_t mode,
                             std::optional<std::string> owner) const {
  // Unlike writeFile and makeLink, this does not ask for missing parent folders first.
  check(machine().makeFolder(macPath, mode, ownerIds(owner)), "makeFolder");
}

void TestMachine::makeLink(std::string_view macPath, std::string_view target) const {
  check(machine().makeMissingFolders(platform::path::deletingLastComponent(macPath)), "makeLink");
  check(host::makeSymbolicLink(host(macPath), target), "makeLink");
}

void TestMachine::installExecutable(const std::string& hostFile, std::string_view macPath) const {
  const std::string program = take(host::readFile(hostFile), "installExecutable");
  check(machine().makeMissingFolders(platform::path::deletingLastComponent(macPath)),
        "installExecutable");
  check(machine().writeFile(macPath, program, 0755), "installExecutable");
}

std::uint32_t TestMachine::fileMode(std::string_view macPath) const {
  struct stat status;
  if (::lstat(host(macPath).c_str(), &status) != 0) fail("fileMode", std::strerror(errno));
  // Drops the file type and keeps the permission, set-id and sticky bits: a regular file with
  // st_mode 0104755 gives 04755.
  return status.st_mode & 07777;
}

std::string TestMachine::ownerName(std::string_view macPath) const {
  struct stat status;
  if (::lstat(host(macPath).c_str(), &status) != 0) fail("ownerName", std::strerror(errno));
  // When several users share a user id, the first in the builder's list gives the name.
  for (const auto& record : builder_.users())
    if (record.uid == status.st_uid) return record.name;
  return std::to_string(status.st_uid);
}

void TestMachine::addReceipt(std::string_view identifier, std::string_view volume,
                             std::string_view version) {
  check(builder_.addReceipt({std::string(identifier), std::string(volume), std::string(version)}),
        "addReceipt");
}

std::string TestMachine::addVolume(std::string_view name) {
  return take(builder_.addVolume(name), "addVolume");
}

void TestMachine::setUserPref(std::string_view user, std::string_view domain, std::string_view key,
                              const platform::plist::Value& value,
                              std::optional<platform::plist::Format> format) {
  check(builder_.setUserPreference(user, domain, key, value, format), "setUserPref");
}

void TestMachine::setConsoleUser(std::string_view user) {
  check(builder_.setConsoleUser(user), "setConsoleUser");
}

void TestMachine::clearConsoleUser() { check(builder_.clearConsoleUser(), "clearConsoleUser"); }

void TestMachine::removeDynamicStore() {
  check(builder_.removeDynamicStore(), "removeDynamicStore");
}

void TestMachine::setAuthorizationRule(std::string_view right,
                                       platform::hosted::conventions::AuthorizationRule rule) {
  check(builder_.setAuthorizationRule(right, rule), "setAuthorizationRule");
}

std::string TestMachine::installQuillar(const simulator::ProductCopySpec& copy) {
  return take(builder_.installQuillar(copy), "installQuillar");
}

std::string TestMachine::installPerusa(const simulator::ProductCopySpec& copy) {
  return take(builder_.installPerusa(copy), "installPerusa");
}

std::string TestMachine::installOfficeApplication(
    const simulator::OfficeApplicationSpec& application) {
  return take(builder_.installOfficeApplication(application), "installOfficeApplication");
}

void TestMachine::installOfficeAddIns(std::string_view track) {
  check(builder_.installOfficeAddIns(track), "installOfficeAddIns");
}

std::string TestMachine::installCleanerTool(std::string_view folder) {
  return take(builder_.installCleanerTool(folder), "installCleanerTool");
}

void TestMachine::sealBundle(std::string_view macBundlePath) {
  check(builder_.sealBundle(macBundlePath), "sealBundle");
}

simulator::MachineUser TestMachine::user(std::string_view name) const {
  const auto record = builder_.user(name);
  if (!record) fail("user", "no user named " + std::string(name));
  return *record;
}

ToolRun TestMachine::run(std::string_view macPath, const std::vector<std::string>& arguments,
                         const RunOptions& options) const {
  // The program is started by its host path but sees its macOS path as argv[0].
  HostRun run{host(macPath), {std::string(macPath)}, {{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}}};
  run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
  if (options.userName) {
    const auto runAs = user(*options.userName);
    run.runAs = HostRun::Ids{runAs.uid, runAs.gid};
    run.environment["HOME"] = runAs.home;
    run.environment["USER"] = run.environment["LOGNAME"] = runAs.name;
  }
  // Order decides who wins: the options come after PATH and the user's variables and may replace
  // them, while the machine root is set last, so no option can point the program at another root.
  for (const auto& [name, value] : options.environment) run.environment[name] = value;
  run.environment[std::string(platform::hosted::kMachineRootVariable)] = hostRoot();
  return runHostProgram(run);
}

ToolRun runHostProgram(const HostRun& run) {
  // execve takes pointers to mutable text, so the strings are copied. The lists are built before
  // the fork, which leaves the child no memory to allocate on its way to execve.
  std::vector<std::string> argumentStorage = run.argv;
  std::vector<std::string> environmentStorage;
  for (const auto& [name, value] : run.environment)
    environmentStorage.push_back(name + "=" + value);
  std::vector<char*> argv = pointersTo(argumentStorage);
  std::vector<char*> envp = pointersTo(environmentStorage);

  int output[2], error[2];
  // O_CLOEXEC keeps the pipe ends out of the started program, and out of programs other threads
  // start, where a stray write end would hold back end of file. The copies dup2 makes on 1 and 2
  // do not carry the flag.
  if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0)
    fail("pipe", std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) fail("fork", std::strerror(errno));
  if (child == 0) {
    ::dup2(output[1], 1);
    ::dup2(error[1], 2);
    // Groups and group id change while the process still has the rights to do so; the user id goes
    // last because it gives those rights up. A failure here shows up as exit status 126, a failed
    // execve as 127.
    if (run.runAs && (::setgroups(0, nullptr) != 0 || ::setgid(run.runAs->gid) != 0 ||
                      ::setuid(run.runAs->uid) != 0))
      ::_exit(126);
    ::execve(run.executable.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(output[1]);
  ::close(error[1]);
  ToolRun result{0, {}, {}};
  // Drained before waitpid, since a child that fills a pipe would block and not exit. End of file
  // also needs this process's write ends closed, as done above, and comes once every process
  // holding a copy has closed it.
  collect(output[0], error[0], result.standardOutput, result.standardError);
  ::close(output[0]);
  ::close(error[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) fail("waitpid", std::strerror(errno));
  // A program that exits with 3 gives 3; one ended by signal 9 gives 128 + 9 = 137.
  result.exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return result;
}

}  // namespace quiltest
