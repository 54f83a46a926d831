// Children that are not waited for one by one: however many a run starts,
// no more than the limit run at once, every one is started, in the order
// asked, one for a file another still edits waits for it, and a run that
// waits for them all has them all ended and hears of every failed wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "cleaner-helper/remover/BoundedChildren.h"

namespace {

// Children that run until the test ends them or someone waits for them.
class FakeProcesses : public platform::Processes {
 public:
  struct Record {
    std::vector<std::string> started;  // first argument of each, in order
    std::map<std::string, bool> running;
    std::size_t mostAtOnce = 0;
    std::size_t waits = 0;
    std::set<std::string> failWait;  // children whose wait or poll fails
    std::set<std::string> failPoll;
  };

  platform::ProcessId currentProcessId() override { return 1; }
  platform::ProcessId parentProcessId() override { return 0; }
  std::uint32_t currentUserId() override { return 0; }
  std::map<std::string, std::string> environment() override { return {}; }
  platform::Result<std::unique_ptr<platform::ChildProcess>> launch(
      std::string_view, const std::vector<std::string>& arguments,
      const platform::LaunchOptions&) override {
    if (refuseNext) {
      refuseNext = false;
      return platform::Error(platform::ErrorCode::Refused, "launch", "", "refused");
    }
    const std::string name = arguments.at(0);
    record.started.push_back(name);
    record.running[name] = true;
    record.mostAtOnce = std::max(record.mostAtOnce, runningNow());
    return std::unique_ptr<platform::ChildProcess>(new Child(record, name));
  }
  platform::Result<std::unique_ptr<platform::ChildProcess>> launchSatisfying(
      std::string_view executable, const std::vector<std::string>& arguments,
      const platform::CodeRequirement&, const platform::LaunchOptions& options) override {
    return launch(executable, arguments, options);
  }
  platform::Status dropPrivileges(std::uint32_t, std::uint32_t) override {
    return platform::Status::success();
  }

  std::size_t runningNow() const {
    return std::ranges::count_if(record.running, [](const auto& entry) { return entry.second; });
  }
  void end(const std::string& name) { record.running.at(name) = false; }

  Record record;
  bool refuseNext = false;

 private:
  class Child : public platform::ChildProcess {
   public:
    Child(Record& record, std::string name) : record_(record), name_(std::move(name)) {}
    platform::ProcessId processId() const override { return 2; }
    platform::Result<platform::Termination> wait() override {
      ++record_.waits;
      record_.running[name_] = false;
      if (record_.failWait.count(name_)) return lost("wait");
      return platform::Termination{platform::TerminationReason::Exit, 0};
    }
    platform::Result<std::optional<platform::Termination>> poll() override {
      if (record_.failPoll.count(name_)) return lost("poll");
      if (record_.running[name_]) return std::optional<platform::Termination>();
      return std::optional(platform::Termination{platform::TerminationReason::Exit, 0});
    }
    platform::Status kill() override { return platform::Status::success(); }

   private:
    platform::Error lost(const char* operation) const {
      return platform::Error(platform::ErrorCode::InvalidArgument, operation, "", name_);
    }

    Record& record_;
    std::string name_;
  };
};

std::vector<std::string> namesUpTo(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("child" + std::to_string(i));
  return names;
}

TEST(BoundedChildrenTest, AThousandStartInOrderNeverMoreThanTheLimitAtOnce) {
  FakeProcesses processes;
  const auto names = namesUpTo(1000);
  {
    cleaner::BoundedChildren children(processes, 16);
    for (const std::string& name : names)
      ASSERT_TRUE(children.launch(name, "/usr/bin/sudo", {name}));
    EXPECT_EQ(children.running(), 16u);
  }
  EXPECT_EQ(processes.record.started, names);
  EXPECT_EQ(processes.record.mostAtOnce, 16u);
  // The last ones are left running, not waited for.
  EXPECT_EQ(processes.record.waits, 1000u - 16u);
  EXPECT_EQ(processes.runningNow(), 16u);
}

TEST(BoundedChildrenTest, ChildrenThatEndedFreeTheirPlaceWithoutAWait) {
  FakeProcesses processes;
  cleaner::BoundedChildren children(processes, 2);
  for (const std::string& name : namesUpTo(6)) {
    ASSERT_TRUE(children.launch(name, "/usr/bin/sudo", {name}));
    processes.end(name);
  }
  EXPECT_EQ(processes.record.waits, 0u);
  EXPECT_EQ(processes.record.started, namesUpTo(6));
}

TEST(BoundedChildrenTest, ASecondEditOfTheSameFileWaitsForTheFirst) {
  FakeProcesses processes;
  cleaner::BoundedChildren children(processes, 16);
  ASSERT_TRUE(children.launch("alice.plist", "/usr/bin/sudo", {"alice-KX"}));
  ASSERT_TRUE(children.launch("bob.plist", "/usr/bin/sudo", {"bob-KX"}));
  EXPECT_EQ(processes.record.waits, 0u);
  ASSERT_TRUE(children.launch("alice.plist", "/usr/bin/sudo", {"alice-Trunk"}));
  EXPECT_EQ(processes.record.waits, 1u);
  EXPECT_FALSE(processes.record.running.at("alice-KX"));
  EXPECT_EQ(processes.record.started,
            (std::vector<std::string>{"alice-KX", "bob-KX", "alice-Trunk"}));
}

TEST(BoundedChildrenTest, AFailedStartIsReportedAndTakesNoPlace) {
  FakeProcesses processes;
  cleaner::BoundedChildren children(processes, 1);
  processes.refuseNext = true;
  EXPECT_FALSE(children.launch("a.plist", "/usr/bin/sudo", {"a"}));
  EXPECT_EQ(children.running(), 0u);
  ASSERT_TRUE(children.launch("b.plist", "/usr/bin/sudo", {"b"}));
  EXPECT_EQ(processes.record.waits, 0u);
}

TEST(BoundedChildrenTest, WaitingForAllEndsEveryOneAndFreesEveryPlace) {
  FakeProcesses processes;
  cleaner::BoundedChildren children(processes, 4);
  for (const std::string& name : namesUpTo(10))
    ASSERT_TRUE(children.launch(name, "/usr/bin/sudo", {name}));
  EXPECT_EQ(processes.runningNow(), 4u);
  EXPECT_TRUE(children.waitForAll().empty());
  EXPECT_EQ(processes.runningNow(), 0u);
  EXPECT_EQ(children.running(), 0u);
  EXPECT_EQ(processes.record.waits, 10u);
  ASSERT_TRUE(children.launch("again", "/usr/bin/sudo", {"again"}));
  EXPECT_EQ(processes.record.waits, 10u);
}

// Wherever a wait fails (the oldest waited for to make room, a child asked
// about before a start, the last ones waited for at the end), the next
// wait for all reports it, once, as it came, and the others go on.
TEST(BoundedChildrenTest, EveryFailedWaitIsReportedOnce) {
  const struct {
    const char* what;
    std::set<std::string> failWait, failPoll;
    std::vector<std::string> reported;
  } cases[] = {
      {"making room", {"child0"}, {}, {"child0"}},
      {"asking", {}, {"child1"}, {"child1"}},
      {"at the end", {"child4"}, {}, {"child4"}},
      {"everywhere", {"child0", "child4"}, {"child1"}, {"child1", "child0", "child4"}},
  };
  for (const auto& c : cases) {
    FakeProcesses processes;
    processes.record.failWait = c.failWait;
    processes.record.failPoll = c.failPoll;
    cleaner::BoundedChildren children(processes, 2);
    for (const std::string& name : namesUpTo(5))
      ASSERT_TRUE(children.launch(name, "/usr/bin/sudo", {name})) << c.what;
    std::vector<std::string> reported;
    for (const platform::Error& error : children.waitForAll())
      reported.push_back(error.localizedDescription());
    EXPECT_EQ(reported, c.reported) << c.what;
    EXPECT_EQ(processes.record.started, namesUpTo(5)) << c.what;
    EXPECT_TRUE(children.waitForAll().empty()) << c.what;
  }
}

}  // namespace
