// What every implementation of distributed notifications
// (platform/notifications.h) does: every observer gets each notification it
// asked for, in the order posted, with the sender the system saw.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/notifications.h"
#include "platform/platform.h"
#include "tests/platform/as_another_user.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

using namespace std::chrono_literals;
using platform::Notification;
using platform::RunLoop;
using platform::plist::Dictionary;
using platform::plist::Value;

// Gives runUntil the absolute deadline it takes, on the loop's own clock.
RunLoop::TimePoint in(RunLoop::Duration duration) { return RunLoop::Clock::now() + duration; }

// Fills in name, object and user info and leaves the sender unset, since that is for the system to
// say.
Notification progress(std::string object, std::string appPath) {
  return {"ProgressNotification", std::move(object), Dictionary{{"appPath", Value(appPath)}}};
}

// Handlers run on loop_, which turns on the test's own thread inside runUntil. Posting before that
// call is fine: notifications wait for the observer until the loop runs.
class NotificationsContractTest : public ContractTest {
 protected:
  std::unique_ptr<platform::NotificationObserver> makeObserver() {
    auto observer = center().makeObserver(*loop_);
    EXPECT_TRUE(observer.ok()) << observer.error().localizedDescription();
    // A null pointer follows a recorded failure, so a test that goes on would have no observer to
    // use.
    return observer ? std::move(observer).value() : nullptr;
  }

  // Records into `into` and stops the loop once `expected` have arrived.
  std::function<void(const Notification&)> recorder(std::vector<Notification>& into,
                                                    size_t expected) {
    // `into` is held by reference, so the vector must live for as long as the loop may still run
    // the handler. The comparison is >= so that the loop is also stopped by a notification beyond
    // the expected count.
    return [this, &into, expected](const Notification& notification) {
      into.push_back(notification);
      if (into.size() >= expected) loop_->stop();
    };
  }

  // The ASSERT leaves this helper alone; after a failed post the test runs on and misses the
  // notification later.
  void post(const Notification& notification) {
    auto posted = center().post(notification);
    ASSERT_TRUE(posted.ok()) << posted.error().localizedDescription();
  }

  // Posts more than a system queue holds, from another thread, to an
  // observer that takes `handling` over each.
  void expectBurstArrivesCompleteAndInOrder(std::chrono::milliseconds handling) {
    constexpr int kCount = 60;
    auto observer = makeObserver();
    std::vector<Notification> got;
    auto record = recorder(got, kCount);
    observer->observe("ProgressNotification", std::nullopt, [&](const Notification& n) {
      // The delay comes before the recording, so the loop is kept busy while further posts pile
      // up.
      std::this_thread::sleep_for(handling);
      record(n);
    });
    // Posting may wait for room in the observer's queue, and room appears only as loop_ handles
    // notifications. Posting from this thread, with the loop not yet turning, could therefore
    // block for good.
    std::thread poster([this] {
      for (int i = 0; i < kCount; ++i)
        EXPECT_TRUE(center().post(progress("1", std::to_string(i))).ok());
    });
    // Generous: 60 notifications at 5 ms each take about 0.3 s to handle.
    loop_->runUntil(in(20s));
    // The thread uses the center through `this`, so it must have ended before this method returns.
    poster.join();
    // The count is asserted before the indexing below, which would otherwise read past the end
    // after a loss.
    ASSERT_EQ(got.size(), static_cast<size_t>(kCount));
    // Each notification carries its index as appPath, so got[i] holding i shows that none was
    // lost, repeated or overtaken.
    for (int i = 0; i < kCount; ++i)
      EXPECT_EQ(got[i].userInfo->at("appPath"), Value(std::to_string(i)));
  }

  platform::NotificationCenter& center() const { return services().notifications; }

  std::unique_ptr<RunLoop> loop_ = platform::makeRunLoop();
};

TEST_P(NotificationsContractTest, EveryObserverReceivesTheNotification) {
  auto first = makeObserver();
  auto second = makeObserver();
  // `both` counts across the two observers. Either may be served first, so both handlers check it,
  // and whichever comes second stops the loop.
  std::vector<Notification> firstGot, secondGot, both;
  first->observe("ProgressNotification", std::nullopt, [&](const Notification& n) {
    firstGot.push_back(n);
    both.push_back(n);
    if (both.size() == 2) loop_->stop();
  });
  second->observe("ProgressNotification", std::nullopt, [&](const Notification& n) {
    secondGot.push_back(n);
    both.push_back(n);
    if (both.size() == 2) loop_->stop();
  });
  post(progress("123", "/Applications/Quillar.app"));
  loop_->runUntil(in(5s));

  ASSERT_EQ(firstGot.size(), 1u);
  ASSERT_EQ(secondGot.size(), 1u);
  for (const Notification& got : {firstGot[0], secondGot[0]}) {
    EXPECT_EQ(got.name, "ProgressNotification");
    EXPECT_EQ(got.object, "123");
    ASSERT_TRUE(got.userInfo.has_value());
    EXPECT_EQ(got.userInfo->at("appPath"), Value("/Applications/Quillar.app"));
  }
}

TEST_P(NotificationsContractTest, ObserversFilterByNameAndObject) {
  auto observer = makeObserver();
  std::vector<Notification> forObject, anyObject;
  // Two registrations on one observer with different filters: the first wants object "42", the
  // second takes any object, a missing one included.
  observer->observe("DoneNotification", std::string("42"),
                    [&](const Notification& n) { forObject.push_back(n); });
  observer->observe("DoneNotification", std::nullopt, recorder(anyObject, 3));
  // Traced through the filters: the first post has the wrong name and reaches neither, "41"
  // reaches anyObject, "42" reaches both, and the one without an object reaches anyObject. That
  // makes 1 and 3, and the last post is the one that stops the loop, after "42" has had its turn.
  post({"OtherNotification", std::string("42"), std::nullopt});
  post({"DoneNotification", std::string("41"), std::nullopt});
  post({"DoneNotification", std::string("42"), std::nullopt});
  post({"DoneNotification", std::nullopt, std::nullopt});
  loop_->runUntil(in(5s));

  ASSERT_EQ(forObject.size(), 1u);
  EXPECT_EQ(forObject[0].object, "42");
  EXPECT_FALSE(forObject[0].userInfo.has_value());
  ASSERT_EQ(anyObject.size(), 3u);
  EXPECT_EQ(anyObject[0].object, "41");
  EXPECT_EQ(anyObject[1].object, "42");
  EXPECT_FALSE(anyObject[2].object.has_value());
}

TEST_P(NotificationsContractTest, BurstArrivesCompleteAndInOrder) {
  expectBurstArrivesCompleteAndInOrder(std::chrono::milliseconds(0));
}

TEST_P(NotificationsContractTest, BurstArrivesCompleteAtAnObserverSlowerThanThePoster) {
  // The poster outruns the observer's queue and waits for room.
  expectBurstArrivesCompleteAndInOrder(std::chrono::milliseconds(5));
}

TEST_P(NotificationsContractTest, HandlersLearnWhoPostedFromTheSystem) {
  auto observer = makeObserver();
  std::vector<Notification> got;
  observer->observe("DoneNotification", std::nullopt, recorder(got, 1));
  // What a poster says about itself goes nowhere.
  post({"DoneNotification", std::nullopt, std::nullopt, platform::NotificationSender{1, 4321}});
  loop_->runUntil(in(5s));
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0].sender.has_value());
  // The pid and user are this process's own, not the 1 and 4321 written into the posted
  // notification.
  EXPECT_EQ(got[0].sender->processId, ::getpid());
  EXPECT_EQ(got[0].sender->userId, ::getuid());
}

TEST_P(NotificationsContractTest, ANotificationOfAnotherUserArrivesWithThatUser) {
  // Taking on another user id is reserved to root, so elsewhere the case is skipped, not failed.
  if (::geteuid() != 0) GTEST_SKIP() << "posting as another user needs root";
  constexpr uid_t kOtherUser = 4321;
  auto observer = makeObserver();
  std::vector<Notification> got;
  observer->observe("DoneNotification", std::nullopt, recorder(got, 1));
  const auto posted = checkAsUser(kOtherUser, kOtherUser, [this] {
    // getpid() is called inside the function that runs as the other user, so the object carries
    // the pid of the process that really posts. The last check compares it with the sender the
    // system reported.
    return center().post({"DoneNotification", std::to_string(::getpid()), std::nullopt}).ok();
  });
  ASSERT_EQ(posted, true);
  loop_->runUntil(in(5s));
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0].sender.has_value());
  EXPECT_EQ(got[0].sender->userId, kOtherUser);
  EXPECT_EQ(std::to_string(got[0].sender->processId), got[0].object) << "the poster's own pid";
}

TEST_P(NotificationsContractTest, HandlerMayDestroyTheObserver) {
  auto observer = makeObserver();
  int calls = 0;
  observer->observe("DoneNotification", std::nullopt, [&](const Notification&) {
    ++calls;
    // The handler destroys its own observer and still uses its captures afterwards, so the
    // implementation must keep the handler alive until it returns.
    observer.reset();
    loop_->stop();
  });
  post({"DoneNotification", std::nullopt, std::nullopt});
  // A second notification is already posted when the first one destroys the observer; it must be
  // dropped.
  post({"DoneNotification", std::nullopt, std::nullopt});
  loop_->runUntil(in(5s));
  // The first run ends at stop(), perhaps before the second notification would be looked at. This
  // short extra run gives a wrong delivery the chance to show up as calls == 2.
  loop_->runUntil(in(50ms));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(observer, nullptr);
}

// No observer is made here: having nobody to deliver to is no error for the poster.
TEST_P(NotificationsContractTest, PostingWithoutObserversSucceeds) {
  post({"DoneNotification", std::nullopt, std::nullopt});
}

QUIL_CONTRACT_SUITE(NotificationsContractTest);

}  // namespace
}  // namespace quiltest
