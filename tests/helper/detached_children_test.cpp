// Children that are not waited for: however many a run starts, no more than
// the limit run at once, every one is started, in the order asked, and one
// for a file another still edits waits for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cleaner-helper/remover/DetachedChildren.h"

namespace {

// Children that run until the test ends them or someone waits for them.
class FakeProcesses : public platform::Processes {
 public:
  // Held by the fake and not by the children, so a test can still read what happened once the
  // `DetachedChildren` and its child objects are gone. Each child keeps a reference to it, so the
  // fake must outlive them.
  struct Record {
    std::vector<std::string> started;  // first argument of each, in order
    // A child that ended stays here as false. Names have to differ within a test, since a second
    // child of the same name would take over the first one's entry.
    std::map<std::string, bool> running;
    std::size_t mostAtOnce = 0;
    std::size_t waits = 0;
  };

  platform::ProcessId currentProcessId() override { return 1; }
  platform::ProcessId parentProcessId() override { return 0; }
  std::uint32_t currentUserId() override { return 0; }
  std::map<std::string, std::string> environment() override { return {}; }
  platform::Result<std::unique_ptr<platform::ChildProcess>> launch(
      std::string_view, const std::vector<std::string>& arguments,
      const platform::LaunchOptions&) override {
    // Cleared before the error returns, so one launch fails and the next can succeed. A refused
    // launch leaves the record untouched.
    if (refuseNext) {
      refuseNext = false;
      return platform::Error(platform::ErrorCode::Refused, "launch", "", "refused");
    }
    const std::string name = arguments.at(0);
    record.started.push_back(name);
    record.running[name] = true;
    // Taken after the new child is marked as running, so the peak includes it.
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
  // `at` throws for a name that never started, so a misspelt name fails the test instead of adding
  // an entry.
  void end(const std::string& name) { record.running.at(name) = false; }

  Record record;
  bool refuseNext = false;

 private:
  class Child : public platform::ChildProcess {
   public:
    Child(Record& record, std::string name) : record_(record), name_(std::move(name)) {}
    platform::ProcessId processId() const override { return 2; }
    // Never blocks: here the wait itself ends the child, and the count shows how often the
    // launcher had to fall back on it.
    platform::Result<platform::Termination> wait() override {
      ++record_.waits;
      record_.running[name_] = false;
      return platform::Termination{platform::TerminationReason::Exit, 0};
    }
    platform::Result<std::optional<platform::Termination>> poll() override {
      // An empty optional means the child still runs, which is different from an error.
      if (record_.running[name_]) return std::optional<platform::Termination>();
      return std::optional(platform::Termination{platform::TerminationReason::Exit, 0});
    }
    platform::Status kill() override { return platform::Status::success(); }

   private:
    Record& record_;
    std::string name_;
  };
};

std::vector<std::string> namesUpTo(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("child" + std::to_string(i));
  return names;
}

TEST(DetachedChildrenTest, AThousandStartInOrderNeverMoreThanTheLimitAtOnce) {
  FakeProcesses processes;
  const auto names = namesUpTo(1000);
  {
    // The inner scope destroys the launcher before the checks below, so they also show what its
    // destruction does to children that still run.
    cleaner::DetachedChildren children(processes, 16);
    for (const std::string& name : names)
      ASSERT_TRUE(children.launch(name, "/usr/bin/sudo", {name}));
    EXPECT_EQ(children.running(), 16u);
  }
  // The first 16 launches find a free place. Each of the other 984 has to wait for one child,
  // which gives the number of waits expected below.
  EXPECT_EQ(processes.record.started, names);
  EXPECT_EQ(processes.record.mostAtOnce, 16u);
  // The last ones are left running, not waited for.
  EXPECT_EQ(processes.record.waits, 1000u - 16u);
  EXPECT_EQ(processes.runningNow(), 16u);
}

TEST(DetachedChildrenTest, ChildrenThatEndedFreeTheirPlaceWithoutAWait) {
  FakeProcesses processes;
  cleaner::DetachedChildren children(processes, 2);
  for (const std::string& name : namesUpTo(6)) {
    ASSERT_TRUE(children.launch(name, "/usr/bin/sudo", {name}));
    // Ended right after its start, so at a limit of 2 the third launch finds both places held by
    // children that are over. It can learn that only from `poll`, as no wait may be counted.
    processes.end(name);
  }
  EXPECT_EQ(processes.record.waits, 0u);
  EXPECT_EQ(processes.record.started, namesUpTo(6));
}

TEST(DetachedChildrenTest, ASecondEditOfTheSameFileWaitsForTheFirst) {
  FakeProcesses processes;
  // Two children are far below the limit of 16, so the one wait further down comes from the shared
  // file name, the first argument of `launch`.
  cleaner::DetachedChildren children(processes, 16);
  ASSERT_TRUE(children.launch("alice.plist", "/usr/bin/sudo", {"alice-KX"}));
  ASSERT_TRUE(children.launch("bob.plist", "/usr/bin/sudo", {"bob-KX"}));
  EXPECT_EQ(processes.record.waits, 0u);
  ASSERT_TRUE(children.launch("alice.plist", "/usr/bin/sudo", {"alice-Trunk"}));
  EXPECT_EQ(processes.record.waits, 1u);
  EXPECT_FALSE(processes.record.running.at("alice-KX"));
  EXPECT_EQ(processes.record.started,
            (std::vector<std::string>{"alice-KX", "bob-KX", "alice-Trunk"}));
}

TEST(DetachedChildrenTest, AFailedStartIsReportedAndTakesNoPlace) {
  FakeProcesses processes;
  // With a single place, one kept by the failed start would force the launch of `b` to wait.
  cleaner::DetachedChildren children(processes, 1);
  processes.refuseNext = true;
  EXPECT_FALSE(children.launch("a.plist", "/usr/bin/sudo", {"a"}));
  EXPECT_EQ(children.running(), 0u);
  ASSERT_TRUE(children.launch("b.plist", "/usr/bin/sudo", {"b"}));
  EXPECT_EQ(processes.record.waits, 0u);
}

}  // namespace
