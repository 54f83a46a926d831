// Authorizations that one process proves to another: who may have one, what
// the receiver's check holds a form to, and that a process that is not root
// gets a record only through the authorization host.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/authorization.h"
#include "platform/hosted/conventions/authorization_records.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/plist.h"
#include "simulator/testing/test_machine.h"
#include "tests/platform/as_another_user.h"

namespace quiltest {
namespace {

namespace conventions = platform::hosted::conventions;
using platform::AuthorizationExternalForm;
using platform::AuthorizedProcess;

constexpr const char* kRight = "com.korvath.Perusa.CleanerHelper.remove";
constexpr const char* kBless = "com.apple.ServiceManagement.blesshelper";

// A child that became another user and asked for the right; it stays until
// this ends, so that the process the record names is still there.
class AuthorizedChild {
 public:
  // Forks a child that switches user, asks for the right and reports back through one pipe, then
  // waits on the other. If a pipe cannot be made, or the child cannot switch, status and form stay
  // empty, which a test sees as a mismatch.
  AuthorizedChild(const TestMachine& machine, uid_t uid, gid_t gid) {
    int result[2], release[2];
    // Close-on-exec keeps the pipes out of any program the child starts; such a program could
    // otherwise hold the write end open and keep the parent's reading loop from ending.
    if (::pipe2(result, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(result[0]);
      ::close(release[1]);
      // The user is changed last, because a process that has given up root may no longer change
      // its groups. On failure the child exits without writing a line, so the parent reads an
      // empty one.
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(77);
      const auto granted = machine.services().authorization.createExternalForm(kRight);
      // The line is the status as a decimal number, a space, the form in hexadecimal and a
      // newline; the parent splits it at the space.
      const std::string line = std::to_string(granted.status) + " " +
                               conventions::hexOfExternalForm(granted.externalForm) + "\n";
      (void)!::write(result[1], line.data(), line.size());
      ::close(result[1]);
      // Blocks until the parent closes its end of the pipe, which makes the read return 0. Then
      // _exit ends the child without running the test program's exit handlers.
      char byte;
      (void)!::read(release[0], &byte, 1);
      ::_exit(0);
    }
    ::close(result[1]);
    ::close(release[0]);
    // Kept open for the object's lifetime: closing it is the signal that lets the child end.
    release_ = release[1];
    std::string line;
    char buffer[256];
    // Reads until end of file, as a line may arrive in pieces. That end comes only because the
    // parent has closed its own copy of the write end and the child closes its copy after writing.
    for (ssize_t got; (got = ::read(result[0], buffer, sizeof buffer)) > 0;)
      line.append(buffer, static_cast<std::size_t>(got));
    ::close(result[0]);
    const auto space = line.find(' ');
    if (space == std::string::npos) return;
    status_ = std::stoi(line.substr(0, space));
    // 64 hexadecimal digits are 32 bytes; the fixed length also cuts off the newline.
    form_ = conventions::externalFormOfHex(line.substr(space + 1, 64));
  }
  ~AuthorizedChild() {
    // Must come before the wait: the child is blocked on this pipe, so waiting first would never
    // return.
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  pid_t processId() const { return pid_; }
  std::optional<platform::AuthorizationStatus> status() const { return status_; }
  const std::optional<AuthorizationExternalForm>& form() const { return form_; }

 private:
  // Stays -1 when no child was started, so the destructor has nothing to wait for.
  pid_t pid_ = -1;
  int release_ = -1;
  // Empty means that no answer came back, which differs from an answer that denies the right.
  std::optional<platform::AuthorizationStatus> status_;
  std::optional<AuthorizationExternalForm> form_;
};

// Iterating throws when the folder is absent, so this needs a machine on which the authorizations
// folder exists.
std::size_t recordsIn(const TestMachine& machine) {
  std::size_t count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(machine.host(conventions::kAuthorizationsFolder))) {
    static_cast<void>(entry);
    ++count;
  }
  return count;
}

struct UserCase {
  const char* name;
  const char* user;  // none: root
  platform::AuthorizationStatus expected;
};

void PrintTo(const UserCase& c, std::ostream* out) { *out << c.name; }

class AuthorizationGrantTest : public ::testing::TestWithParam<UserCase> {
 protected:
  TestMachine machine_;
};

// Asks in two ways as the same user: for a plain yes or no, and for a form that another process
// can check. A denial must also leave no record behind.
TEST_P(AuthorizationGrantTest, AllowGrantsRootAndAdministratorsAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "asking as the machine's users needs root";
  const auto user = GetParam().user ? machine_.user(GetParam().user) : machine_.user("root");
  const platform::AuthorizationStatus expected = GetParam().expected;
  // Compared with true rather than tested for truth, so a child that could not switch user, which
  // gives no answer, fails as well.
  EXPECT_EQ(checkAsUser(user.uid, user.gid,
                        [&] {
                          return machine_.services().authorization.createWithRight(kBless) ==
                                 expected;
                        }),
            true);

  // Lives to the end of the test, so its process still exists when the form is checked.
  const AuthorizedChild child(machine_, user.uid, user.gid);
  ASSERT_EQ(child.status(), expected);
  if (expected != platform::kAuthorizationSuccess) {
    EXPECT_EQ(recordsIn(machine_), 0u);
    return;
  }
  ASSERT_TRUE(child.form().has_value());
  platform::Authorization& authorization = machine_.services().authorization;
  // The check runs in the parent and is told whose form it is: the child's process and user must
  // both match the grant.
  EXPECT_TRUE(authorization.checkExternalForm(*child.form(), kRight, {child.processId(), user.uid})
                  .ok());
  // Nobody else can use it, root included.
  const auto borrowed = authorization.checkExternalForm(*child.form(), kRight, {::getpid(), 0});
  ASSERT_FALSE(borrowed.ok());
  EXPECT_THAT(borrowed.error().localizedDescription(),
              ::testing::HasSubstr("granted to another process"));
}

INSTANTIATE_TEST_SUITE_P(
    Users, AuthorizationGrantTest,
    ::testing::Values(UserCase{"Root", nullptr, platform::kAuthorizationSuccess},
                      UserCase{"AnAdministrator", "alice", platform::kAuthorizationSuccess},
                      UserCase{"AStandardUser", "sam", platform::kAuthorizationDenied}),
    [](const auto& info) { return std::string(info.param.name); });

// What the receiver's check holds a form to: each case changes one thing
// about a fresh authorization of this process, or asks about another.
struct CheckCase {
  const char* name;
  // Runs after the grant and before the check; an empty function leaves the authorization as it
  // was granted.
  std::function<void(TestMachine&, AuthorizationExternalForm&)> change;
  std::string right;
  // A function, so that the process and user are looked up when the check is made, not when the
  // table of cases is built.
  std::function<AuthorizedProcess()> asker;
  // A part of the expected error text, so a case cannot pass by being refused for some other
  // reason.
  const char* refusal;  // none: the check holds
  bool needsRoot = false;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

AuthorizedProcess thisProcess() { return {::getpid(), ::getuid()}; }

// Reads the record, replaces its expiry and writes it back, so everything else in it stays valid
// and the time alone can cause the refusal.
void rewriteExpiry(TestMachine& machine, const AuthorizationExternalForm& form, std::int64_t to) {
  const std::string record = conventions::authorizationRecordPath(form);
  auto value = machine.readPlist(record).value;
  (*value.asDictionary())["expires"] = to;
  ASSERT_TRUE(platform::plist::writeFile(machine.files(), record, value, platform::plist::Format::Xml)
                  .ok());
}

class AuthorizationCheckTest : public ::testing::TestWithParam<CheckCase> {
 protected:
  TestMachine machine_;
};

TEST_P(AuthorizationCheckTest, HoldsOnlyForItsRightItsProcessAndItsTime) {
  if (GetParam().needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving the record away needs root";
  platform::Authorization& authorization = machine_.services().authorization;
  auto granted = authorization.createExternalForm(kRight);
  ASSERT_EQ(granted.status, platform::kAuthorizationSuccess);
  // The form is passed by reference, so a case may alter the form itself as well as the record or
  // folder behind it.
  if (GetParam().change) GetParam().change(machine_, granted.externalForm);

  const auto checked =
      authorization.checkExternalForm(granted.externalForm, GetParam().right, GetParam().asker());
  if (!GetParam().refusal) {
    // The message is put together only when the expectation fails, so error() is not called on a
    // result that holds.
    EXPECT_TRUE(checked.ok()) << checked.error().localizedDescription();
    return;
  }
  ASSERT_FALSE(checked.ok());
  EXPECT_THAT(checked.error().localizedDescription(), ::testing::HasSubstr(GetParam().refusal));
}

// Flipping one bit of the first byte is enough to make a form unknown, and a destroyed form gets
// the same answer as one that never existed. Mode 0733 lets group and others write to the folder,
// which is refused although the record in it is untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthorizationCheckTest,
    ::testing::Values(
        CheckCase{"TheProcessItWasGrantedTo", {}, kRight, thisProcess, nullptr},
        CheckCase{"AnotherRight", {}, "com.example.other", thisProcess, "holds"},
        CheckCase{"AnotherProcess",
                  {},
                  kRight,
                  [] { return AuthorizedProcess{::getppid(), ::getuid()}; },
                  "granted to another process"},
        CheckCase{"AnotherUser",
                  {},
                  kRight,
                  [] { return AuthorizedProcess{::getpid(), ::getuid() + 1}; },
                  "granted to another process"},
        CheckCase{"AGuessedForm",
                  [](TestMachine&, AuthorizationExternalForm& form) { form[0] ^= 1; },
                  kRight, thisProcess, "not known"},
        CheckCase{"AnExpiredOne",
                  [](TestMachine& machine, AuthorizationExternalForm& form) {
                    rewriteExpiry(machine, form, 1);
                  },
                  kRight, thisProcess, "expired"},
        CheckCase{"ADestroyedOne",
                  [](TestMachine& machine, AuthorizationExternalForm& form) {
                    machine.services().authorization.destroyExternalForm(form);
                  },
                  kRight, thisProcess, "not known"},
        CheckCase{"AFolderOthersCanWriteTo",
                  [](TestMachine& machine, AuthorizationExternalForm&) {
                    std::filesystem::permissions(
                        machine.host(conventions::kAuthorizationsFolder),
                        std::filesystem::perms(0733));
                  },
                  kRight, thisProcess, "open to others"},
        CheckCase{"ARecordSomebodyElseOwns",
                  [](TestMachine& machine, AuthorizationExternalForm& form) {
                    const auto sam = machine.user("sam");
                    // lchown changes the record itself and would not follow a link. Giving a file
                    // away needs root, hence the flag at the end of this case.
                    ASSERT_EQ(::lchown(machine.host(conventions::authorizationRecordPath(form))
                                           .c_str(),
                                       sam.uid, sam.gid),
                              0);
                  },
                  kRight, thisProcess, "not root’s", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The host believes only the kernel: a copy of it in a folder a user owns,
// where that user could lay rules that grant everything, grants nothing.
TEST(AuthorizationHostTest, ACopyOutsideARootsMachineGrantsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "running the host as a user needs root";
  TestMachine machine;
  const auto sam = machine.user("sam");
  const std::string fake = "/Users/sam/Fake Mac";
  machine.makeFolder(fake + "/usr/libexec", 0755, "sam");
  machine.makeFolder(fake, 0755, "sam");
  // A hard link is the same file, so the program keeps its owner and mode; the folder it is
  // started from is the difference.
  ASSERT_EQ(::link(machine.host(conventions::kAuthorizationHostPath).c_str(),
                   machine.host(fake + std::string(conventions::kAuthorizationHostPath)).c_str()),
            0);
  // Runs the linked program with sam's user and group, as that person could from a shell, and asks
  // for a right that a standard user is denied.
  const auto run = runHostProgram(
      {machine.host(fake + std::string(conventions::kAuthorizationHostPath)),
       {"authorizationhost", "grant", kRight},
       {},
       HostRun::Ids{sam.uid, sam.gid}});
  // A refusal must show in three ways: a failing exit status, no form on the output and no record
  // on the real machine.
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(recordsIn(machine), 0u);
}

}  // namespace
}  // namespace quiltest
