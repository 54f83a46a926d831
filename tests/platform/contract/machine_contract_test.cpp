// What every implementation of the machine's own facts does: its users and
// groups (platform/users.h), the console user (platform/console_user.h), the
// system version (platform/system_version.h) and the clock
// (platform/clock.h). Each holds on any Mac, the simulated one included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_user.h"
#include "platform/system_version.h"
#include "platform/users.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

using namespace std::chrono_literals;

// --- users and groups --------------------------------------------------------------

class UsersContractTest : public ContractTest {
 protected:
  platform::UserDatabase& users() const { return services().users; }
};

// These names and numbers are fixed on macOS, so they can be written out here; the groups are
// checked from name to id and back.
TEST_P(UsersContractTest, RootAndTheSystemGroupsAreWhereAMacKeepsThem) {
  const auto root = users().userNamed("root");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->uid, 0u);
  EXPECT_EQ(root->gid, 0u);
  EXPECT_EQ(root->home, "/var/root");
  EXPECT_EQ(users().groupIdNamed("wheel"), 0u);
  EXPECT_EQ(users().groupNameWithId(0), "wheel");
  EXPECT_EQ(users().groupIdNamed("staff"), 20u);
  EXPECT_EQ(users().groupNameWithId(20), "staff");
}

TEST_P(UsersContractTest, AUserIsTheSameByNameAndById) {
  // Root is there on any machine; the console user is added when there is one. Without a session
  // or anybody at the console, the test still runs for root.
  std::vector<std::string> names = {"root"};
  const auto session = services().dynamicStore.openSession("ContractTest");
  if (const auto atConsole = session ? session->copyConsoleUser() : std::nullopt)
    names.push_back(atConsole->name);
  for (const std::string& name : names) {
    const auto byName = users().userNamed(name);
    ASSERT_TRUE(byName) << name;
    // The id found by name is the key of the second lookup, so both directions must lead to one
    // record with the same name, group and home.
    const auto byId = users().userWithId(byName->uid);
    ASSERT_TRUE(byId) << name;
    EXPECT_EQ(byId->name, name);
    EXPECT_EQ(byId->gid, byName->gid);
    EXPECT_EQ(byId->home, byName->home);
  }
}

TEST_P(UsersContractTest, NamesAndIdsNobodyHasFindNobody) {
  EXPECT_FALSE(users().userNamed("no-such-user-3f9a"));
  EXPECT_FALSE(users().userNamed(""));
  // 3999999999 fits an unsigned 32-bit id but is above 2147483647, the largest signed one, so it
  // also goes through the upper half of the id range.
  EXPECT_FALSE(users().userWithId(3999999999u));
  EXPECT_FALSE(users().groupIdNamed("no-such-group-3f9a"));
  EXPECT_FALSE(users().groupNameWithId(3999999999u));
}

QUIL_CONTRACT_SUITE(UsersContractTest);

// --- the console user ----------------------------------------------------------------

class ConsoleUserContractTest : public ContractTest {};

TEST_P(ConsoleUserContractTest, TheConsoleUserIsAUserOfTheMachine) {
  const auto session = services().dynamicStore.openSession("ContractTest");
  ASSERT_TRUE(session) << "a running system has its dynamic store";
  const auto atConsole = session->copyConsoleUser();
  // An empty console is a legitimate state, as on a machine reached only over the network, so the
  // test is skipped rather than failed. A missing session, checked before, is a failure.
  if (!atConsole) GTEST_SKIP() << "nobody is at the console";
  const auto user = services().users.userNamed(atConsole->name);
  ASSERT_TRUE(user) << atConsole->name;
  EXPECT_EQ(user->uid, atConsole->uid);
  EXPECT_EQ(user->gid, atConsole->gid);
  // Asked again, the same.
  EXPECT_EQ(session->copyConsoleUser()->uid, atConsole->uid);
}

QUIL_CONTRACT_SUITE(ConsoleUserContractTest);

// --- the system version ----------------------------------------------------------------

class SystemVersionContractTest : public ContractTest {
 protected:
  bool atLeast(int major, int minor, int patch) const {
    return services().systemVersion.isOperatingSystemAtLeastVersion({major, minor, patch});
  }
};

// The answers order versions as numbers, field by field, around the one
// the machine runs: every lower version, none higher.
TEST_P(SystemVersionContractTest, VersionsAreOrderedFieldByField) {
  // The climb below starts at 10 and goes upwards only, so it finds the true major version only if
  // this holds.
  ASSERT_TRUE(atLeast(10, 0, 0)) << "every Mac the tool supports runs 10.0 or later";
  EXPECT_FALSE(atLeast(1000, 0, 0));
  // Finds the running version by questions alone: each field rises until the next value is
  // refused. On 10.15, 11.0.0 is refused at once and major stays 10; then minor climbs to 15,
  // where 10.16.0 is refused.
  int major = 10;
  while (atLeast(major + 1, 0, 0)) ++major;
  int minor = 0;
  while (atLeast(major, minor + 1, 0)) ++minor;
  EXPECT_TRUE(atLeast(major, minor, 0));
  // A lower major version wins whatever follows it: on 10.15 this asks for 9.99.99, whose minor
  // and patch are both larger than the machine's.
  EXPECT_TRUE(atLeast(major - 1, 99, 99));
  // At minor 0 there is no lower minor to ask about; the question would carry -1.
  if (minor > 0) {
    EXPECT_TRUE(atLeast(major, minor - 1, 99));
  }
  EXPECT_FALSE(atLeast(major, minor + 1, 0));
  EXPECT_FALSE(atLeast(major + 1, 0, 0));
  // A huge minor must not be outweighed or carried into the major version: the fields are compared
  // one at a time.
  EXPECT_FALSE(atLeast(major, 1000, 0));
}

QUIL_CONTRACT_SUITE(SystemVersionContractTest);

// --- the clock ---------------------------------------------------------------------------

class ClockContractTest : public ContractTest {};

TEST_P(ClockContractTest, NowIsTheSystemsTime) {
  const auto now = services().clock.now();
  const auto system = std::chrono::system_clock::now();
  // Both differences are needed because they are signed. A clock one hour slow gives now - system
  // = -1h, which passes the first check; the second sees +1h and fails.
  EXPECT_LT(now - system, 5s);
  EXPECT_LT(system - now, 5s);
}

TEST_P(ClockContractTest, ALocalDateIsACalendarDateWithItsWeekday) {
  // The epoch, a leap day and the present. 951782400 is midnight in universal time, so a zone west
  // of it answers 28 February, and the epoch becomes 31 December 1969; the checks below therefore
  // expect no fixed local date.
  const auto instants = {std::chrono::system_clock::from_time_t(0),
                         std::chrono::system_clock::from_time_t(951782400),  // 2000-02-29
                         services().clock.now()};
  for (const auto instant : instants) {
    const platform::CalendarDate date = services().clock.localDate(instant);
    const std::chrono::year_month_day day{std::chrono::year(date.year),
                                          std::chrono::month(unsigned(date.month)),
                                          std::chrono::day(unsigned(date.day))};
    // ok() refuses impossible dates such as 30 February. It comes first because the weekday and
    // the instant are computed from this date.
    ASSERT_TRUE(day.ok()) << date.year << "-" << date.month << "-" << date.day;
    // c_encoding counts from Sunday as 0 to Saturday as 6, so the service's weekday must do the
    // same: 29 February 2000, a Tuesday, is 2.
    EXPECT_EQ(std::chrono::weekday(std::chrono::sys_days(day)).c_encoding(),
              unsigned(date.weekday));
    EXPECT_GE(date.hour, 0);
    EXPECT_LT(date.hour, 24);
    EXPECT_GE(date.minute, 0);
    EXPECT_LT(date.minute, 60);
    EXPECT_GE(date.second, 0);
    // 60 is allowed, unlike for minutes, because a calendar time may show a leap second.
    EXPECT_LE(date.second, 60);
    // Within a day of the same instant in universal time.
    const auto local = std::chrono::sys_days(day) + std::chrono::hours(date.hour) +
                       std::chrono::minutes(date.minute) + std::chrono::seconds(date.second);
    // The local time is read as if it were universal, so the difference is the zone's offset.
    // Offsets reach 14 hours, well inside 26. The instant is floored because the date has no
    // fractions of a second.
    EXPECT_LT(std::chrono::abs(local - std::chrono::floor<std::chrono::seconds>(instant)), 26h);
  }
}

QUIL_CONTRACT_SUITE(ClockContractTest);

}  // namespace
}  // namespace quiltest
