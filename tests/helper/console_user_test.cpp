/*
 * Checks how the helper finds out whose machine it works for, and how it gives up root. The name
 * cases set HOME and the simulated console, ask GetCurrentUserName twice or once, and compare both
 * the answers and the lines left in the machine's log; the second question shows whether the first
 * answer was kept. The drop cases fork, since a process that has left root cannot come back, and
 * the child sends its ids to the parent through a pipe. A name case needs a fresh process, and a
 * drop case has to start as root.
 */
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cleaner-helper/primitives/ConsoleUser.h"
#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/plist.h"
#include "simulator/testing/test_machine.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

using platform::hosted::conventions::kSystemLogPath;

// Alice sits at the console unless a case changes that, so 501 and "alice" are what an untouched
// machine answers. Bob is there to be switched to: his 502 and his name show which of the two was
// read.
quiltest::MachineOptions aliceAndBob() {
  quiltest::MachineOptions options;
  options.users = {{"alice", 501}, {"bob", 502}};
  options.consoleUser = "alice";
  return options;
}

// Sets HOME for one case and puts the previous value back afterwards.
class ScopedHome {
 public:
  // The value is copied into a string because the pointer getenv returns may no longer hold it
  // after setenv. An unset HOME leaves previous_ without a value, which is not the same as an
  // empty HOME.
  ScopedHome() {
    if (const char* home = ::getenv("HOME")) previous_ = home;
  }
  ~ScopedHome() {
    if (previous_)
      ::setenv("HOME", previous_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  void set(const std::string& home) { ::setenv("HOME", home.c_str(), 1); }
  void unset() { ::unsetenv("HOME"); }

 private:
  std::optional<std::string> previous_;
};

// The name is cached for the life of the process, so every case needs a
// process of its own, as ctest gives it.
bool gNameAskedInThisProcess = false;

class CurrentUserNameTest : public ::testing::Test {
 protected:
  CurrentUserNameTest() : machine_(aliceAndBob()) {}

  // GTEST_SKIP returns from SetUp and the case's body is not run. When the whole binary runs in
  // one process, only the first case of this fixture is therefore carried out, and the rest are
  // reported as skipped rather than failing on a name kept from an earlier case.
  void SetUp() override {
    if (gNameAskedInThisProcess)
      GTEST_SKIP() << "the user name is cached per process: run one case per process (ctest does)";
    gNameAskedInThisProcess = true;
  }

  // The messages of the machine's system log, without their stamp and sender.
  std::vector<std::string> loggedMessages() const {
    // Keeps what follows the first "]: " of each line, three characters after the place where the
    // mark starts. A line without the mark is kept whole, so an unexpected line still shows up in
    // the comparison. No log file counts as no messages.
    std::vector<std::string> messages;
    if (!machine_.exists(kSystemLogPath)) return messages;
    std::istringstream lines(machine_.readFile(kSystemLogPath));
    for (std::string line; std::getline(lines, line);) {
      const auto start = line.find("]: ");
      messages.push_back(start == std::string::npos ? line : line.substr(start + 3));
    }
    return messages;
  }

  // A console record written directly, for names no machine user has.
  void setConsoleName(const std::string& name) const {
    // Only the name varies; the ids stay 501 and 20 whatever it is. The record goes straight to
    // the file behind the console key, which lets a case use "root" or a name of 256 bytes.
    const platform::plist::Value record(platform::plist::Dictionary{
        {"Name", name}, {"UID", std::int64_t{501}}, {"GID", std::int64_t{20}}});
    auto bytes = platform::plist::serialize(record, platform::plist::Format::Xml);
    // A failed ASSERT leaves this function only, not the case that called it; the case is marked
    // as failed and goes on.
    ASSERT_TRUE(bytes.ok());
    machine_.writeFile(platform::hosted::conventions::consoleUserKeyPath(), *bytes);
  }

  // Declared before the machine so that HOME is saved before the machine is built and put back
  // after it is gone, members being destroyed in reverse order.
  ScopedHome home_;
  quiltest::TestMachine machine_;
};

struct HomeCase {
  // Becomes part of the test's name through the generator below, so it may hold only letters and
  // digits and must differ from case to case.
  const char* label;
  const char* home;
  const char* name;
};
// GoogleTest finds this by the type's namespace and uses it in place of a dump of the struct's
// bytes.
void PrintTo(const HomeCase& c, std::ostream* out) { *out << c.label; }

class HomeNamesAUserTest : public CurrentUserNameTest,
                           public ::testing::WithParamInterface<HomeCase> {};

TEST_P(HomeNamesAUserTest, HomeNameWinsAndTheConsoleIsNeverAsked) {
  const auto [label, homePath, expectedName] = GetParam();
  home_.set(homePath);
  // Bob is none of the expected names, so an answer taken from the console would fail the next
  // check.
  machine_.setConsoleUser("bob");

  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string(expectedName)));
  // Both sources now point elsewhere. The old name must still come back, and the log must say that
  // it was already there.
  home_.set("/var/root");
  machine_.setConsoleUser("alice");
  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string(expectedName)));

  EXPECT_THAT(loggedMessages(),
              ElementsAre(std::string("Got User name from HOME as : ") + expectedName,
                          std::string("plist path is already instantiated =  ") + expectedName));
}

// The name is the last part of the path that isn't empty: "/Users/dave/" gives "dave" in spite of
// its final slash, and the folders above it play no part, as "/Volumes/Data/Users/erin" shows.
INSTANTIATE_TEST_SUITE_P(
    HomePaths, HomeNamesAUserTest,
    ::testing::Values(HomeCase{"UsersFolder", "/Users/carol", "carol"},
                      HomeCase{"TrailingSlash", "/Users/dave/", "dave"},
                      HomeCase{"OtherVolume", "/Volumes/Data/Users/erin", "erin"}),
    [](const auto& info) { return std::string(info.param.label); });

// A HOME of /var/root does not settle the name: the console is asked and alice wins over "root".
// Bob's arrival afterwards changes nothing, and the log holds a single attempt at the console.
TEST_F(CurrentUserNameTest, RootHomeTakesTheConsoleUserAndKeepsIt) {
  home_.set("/var/root");

  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("alice")));
  machine_.setConsoleUser("bob");
  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("alice")));

  EXPECT_THAT(loggedMessages(), ElementsAre("Trying to get User name from CF APIs",
                                            "Got User name from CF APIs as : alice",
                                            "plist path is already instantiated =  alice"));
}

// With no store to ask, the "root" from HOME is the answer and is kept, even once alice is at the
// console. No "Got User name" line is written for it.
TEST_F(CurrentUserNameTest, RootHomeWithoutAStoreStaysRoot) {
  home_.set("/var/root");
  machine_.removeDynamicStore();

  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("root")));
  machine_.setConsoleUser("alice");
  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("root")));

  EXPECT_THAT(loggedMessages(), ElementsAre("Trying to get User name from CF APIs",
                                            "plist path is already instantiated =  root"));
}

// The store is there but names nobody, which ends the same way as having no store.
TEST_F(CurrentUserNameTest, RootHomeWithNobodyAtTheConsoleStaysRoot) {
  home_.set("/var/root");
  machine_.clearConsoleUser();

  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("root")));
  machine_.setConsoleUser("alice");
  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("root")));
}

// With HOME unset there is no name to fall back on, so "root" can only have come from the console
// record. Unlike alice's name, it is not announced in the log.
TEST_F(CurrentUserNameTest, RootAtTheConsoleIsTakenWithoutALogLine) {
  home_.unset();
  setConsoleName("root");

  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("root")));
  EXPECT_THAT(loggedMessages(), ElementsAre("Trying to get User name from CF APIs"));
}

// Finding no name is not kept as an answer. The second question starts over and finds bob in HOME,
// so the console is tried just once in the log.
TEST_F(CurrentUserNameTest, NoHomeAndNobodyAtTheConsoleIsAskedAgainNextTime) {
  home_.unset();
  machine_.clearConsoleUser();

  EXPECT_EQ(GetCurrentUserName(machine_.services()), std::nullopt);
  home_.set("/Users/bob");
  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("bob")));

  EXPECT_THAT(loggedMessages(), ElementsAre("Trying to get User name from CF APIs",
                                            "Got User name from HOME as : bob"));
}

// Setting a console user makes the console answer again after the store was removed. The two
// "Trying" lines prove that the second question went back to it.
TEST_F(CurrentUserNameTest, NoHomeAndNoStoreIsAskedAgainFromTheConsoleNextTime) {
  home_.unset();
  machine_.removeDynamicStore();

  EXPECT_EQ(GetCurrentUserName(machine_.services()), std::nullopt);
  machine_.setConsoleUser("bob");
  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("bob")));

  EXPECT_THAT(loggedMessages(), ElementsAre("Trying to get User name from CF APIs",
                                            "Trying to get User name from CF APIs",
                                            "Got User name from CF APIs as : bob"));
}

TEST_F(CurrentUserNameTest, NoHomeTakesTheConsoleUser) {
  home_.unset();

  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("alice")));
}

// An empty home name is a value too: it is kept, never worked out again.
TEST_F(CurrentUserNameTest, EmptyHomeWithNobodyAtTheConsoleStaysEmpty) {
  // HOME is set here, only empty, and that differs from unset: the answer is an empty string and
  // not nullopt, and the later values of HOME and the console are ignored. The last expected log
  // line ends in two spaces, with the empty name after them.
  home_.set("");
  machine_.clearConsoleUser();

  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string()));
  home_.set("/Users/bob");
  machine_.setConsoleUser("bob");
  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string()));

  EXPECT_THAT(loggedMessages(), ElementsAre("Trying to get User name from CF APIs",
                                            "plist path is already instantiated =  "));
}

// An empty HOME yields to the console just as root's does; it is kept only when the console has no
// name.
TEST_F(CurrentUserNameTest, EmptyHomeTakesTheConsoleUser) {
  home_.set("");

  EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(std::string("alice")));
}

struct ConsoleNameCase {
  const char* label;
  std::string consoleName;
  bool fits;
};
void PrintTo(const ConsoleNameCase& c, std::ostream* out) { *out << c.label; }

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class ConsoleNameLengthTest : public CurrentUserNameTest,
                              public ::testing::WithParamInterface<ConsoleNameCase> {};

// The name must fit 256 bytes of UTF-8 with its terminator; bytes count, not
// characters.
TEST_P(ConsoleNameLengthTest, NameFitsTheBufferOrCountsAsNoName) {
  // Without HOME a refused name leaves nothing to fall back on, so the answer is nullopt and
  // cannot be mistaken for a name from elsewhere.
  home_.unset();
  setConsoleName(GetParam().consoleName);

  if (GetParam().fits)
    EXPECT_THAT(GetCurrentUserName(machine_.services()), Optional(GetParam().consoleName));
  else
    EXPECT_EQ(GetCurrentUserName(machine_.services()), std::nullopt);
}

// The limit lies between 255 and 256 bytes. The two-byte letter taken 127 times plus "a" makes 127
// * 2 + 1 = 255 bytes and fits; taken 128 times it makes 256 and does not, though that is only 128
// characters.
INSTANTIATE_TEST_SUITE_P(
    Names, ConsoleNameLengthTest,
    ::testing::Values(ConsoleNameCase{"Ascii255Bytes", std::string(255, 'a'), true},
                      ConsoleNameCase{"Ascii256Bytes", std::string(256, 'a'), false},
                      ConsoleNameCase{"TwoByte255Bytes", repeated("\xC3\xA9", 127) + "a", true},
                      ConsoleNameCase{"TwoByte256Bytes", repeated("\xC3\xA9", 128), false}),
    [](const auto& info) { return std::string(info.param.label); });

// What the process's identity is after the drop.
struct Identity {
  // All three ids of each kind are kept because a process whose saved id is still 0 could take
  // root back.
  std::uint32_t realUser, effectiveUser, savedUser;
  std::uint32_t realGroup, effectiveGroup, savedGroup;
  std::vector<std::uint32_t> supplementaryGroups;
};

class DropRootPrivilegesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "changing the process's user needs root";
    // Built only once the process is known to be root; a skipped case leaves the optional empty.
    machine_.emplace(aliceAndBob());
  }

  // The drop cannot be undone, so it happens in a child, which starts with
  // supplementary groups that a drop must clear.
  Identity identityAfterDropInChild() const {
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
      ::close(report[0]);
      // Groups the child surely has before the drop, so that an empty list afterwards is the
      // drop's doing, and an unchanged one can be recognised.
      const gid_t startGroups[] = {0, 1, 2};
      if (::setgroups(3, startGroups) != 0) ::_exit(2);
      PrsCleanerHelper helper(machine_->services(), {});
      helper.dropRootPrivileges();
      uid_t ru, eu, su;
      gid_t rg, eg, sg;
      ::getresuid(&ru, &eu, &su);
      ::getresgid(&rg, &eg, &sg);
      gid_t groups[64];
      const int count = ::getgroups(64, groups);
      std::ostringstream text;
      // Six ids in a fixed order, then the groups, parted by spaces: alice's drop reads "501 501
      // 501 20 20 20". The parent reads them back in the same order, so the two places must change
      // together.
      text << ru << ' ' << eu << ' ' << su << ' ' << rg << ' ' << eg << ' ' << sg;
      for (int i = 0; i < count; ++i) text << ' ' << groups[i];
      const std::string bytes = text.str();
      // The child leaves through _exit with a code of its own, so it never returns into GoogleTest
      // or runs the parent's exit handlers.
      const bool written = ::write(report[1], bytes.data(), bytes.size()) ==
                           static_cast<ssize_t>(bytes.size());
      ::_exit(written ? 0 : 3);
    }
    ::close(report[1]);
    std::string bytes;
    char buffer[512];
    // Reads until the child's end of the pipe closes. This works only because the parent has
    // closed its own writing end first; otherwise read would wait forever.
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("child failed");

    std::istringstream fields(bytes);
    Identity identity{};
    fields >> identity.realUser >> identity.effectiveUser >> identity.savedUser >>
        identity.realGroup >> identity.effectiveGroup >> identity.savedGroup;
    // Whatever follows the six ids is a group; the loop ends when the text does.
    for (std::uint32_t group; fields >> group;) identity.supplementaryGroups.push_back(group);
    return identity;
  }

  std::optional<quiltest::TestMachine> machine_;
};

TEST_F(DropRootPrivilegesTest, BecomesTheConsoleUserWithNoOtherGroups) {
  const Identity identity = identityAfterDropInChild();

  EXPECT_EQ(identity.realUser, 501u);
  EXPECT_EQ(identity.effectiveUser, 501u);
  EXPECT_EQ(identity.savedUser, 501u);
  EXPECT_EQ(identity.realGroup, 20u);
  EXPECT_EQ(identity.effectiveGroup, 20u);
  EXPECT_EQ(identity.savedGroup, 20u);
  EXPECT_THAT(identity.supplementaryGroups, IsEmpty());
}

// Group 20 is the same for both users, so the user id is what tells bob from alice.
TEST_F(DropRootPrivilegesTest, TakesTheIdsOfWhoeverIsAtTheConsole) {
  machine_->setConsoleUser("bob");

  const Identity identity = identityAfterDropInChild();

  EXPECT_EQ(identity.effectiveUser, 502u);
  EXPECT_EQ(identity.effectiveGroup, 20u);
}

struct NoConsoleUserCase {
  const char* label;
  // The change to the machine that leaves no console user, kept as a member pointer so that one
  // test body serves both ways.
  void (quiltest::TestMachine::*prepare)();
};
void PrintTo(const NoConsoleUserCase& c, std::ostream* out) { *out << c.label; }

class DropWithoutConsoleUserTest : public DropRootPrivilegesTest,
                                   public ::testing::WithParamInterface<NoConsoleUserCase> {};

// Without a console user there is nobody to become, and the process is left as it was. The groups
// must be the 0, 1 and 2 set in the child, in that order, which shows that they were not cleared
// before the user was looked up.
TEST_P(DropWithoutConsoleUserTest, StaysRootWithItsGroups) {
  ((*machine_).*GetParam().prepare)();

  const Identity identity = identityAfterDropInChild();

  EXPECT_EQ(identity.realUser, 0u);
  EXPECT_EQ(identity.effectiveUser, 0u);
  EXPECT_EQ(identity.savedUser, 0u);
  EXPECT_EQ(identity.effectiveGroup, 0u);
  EXPECT_THAT(identity.supplementaryGroups, ElementsAre(0u, 1u, 2u));
}

INSTANTIATE_TEST_SUITE_P(
    Machines, DropWithoutConsoleUserTest,
    ::testing::Values(NoConsoleUserCase{"NobodyAtTheConsole", &quiltest::TestMachine::clearConsoleUser},
                      NoConsoleUserCase{"NoStore", &quiltest::TestMachine::removeDynamicStore}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
