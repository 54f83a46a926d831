// The run loop's promises (platform/run_loop.h) kept on top of Qt's event
// dispatcher. Qt only wakes the loop; the bookkeeping is RunLoopSources', as
// in the poll backend, because Qt's timers may fire a little early, order
// timers of one date as they please, and re-enter nothing but the timer
// being served:
//
// - Timers live in that table; one single-shot precise QTimer is
//   armed for the earliest date, and on its timeout the due timers fire in
//   the table's order. A single-shot QTimer that is started again gets a
//   new Qt timer, so the wake-up also serves nested runs that a timer's
//   callback starts.
// - Each descriptor source has a QSocketNotifier, disabled while its
//   callback runs so that a nested run leaves it out.
// - Posted calls wait in a queue of the loop's own; a custom event, posted
//   through Qt's thread-safe queue, makes the loop's thread run them. Qt
//   delivers an event posted while posted events are delivered only at a
//   later pass, which is what keeps a call that posts itself from starving
//   the rest.
// - runUntil() is a QEventLoop, which serves deferred deletions and input as
//   Qt's own nested loops do; runOnce() processes events until one of the
//   loop's own sources or a wake-up has been served. Both Qt dispatchers
//   (the GLib one and the plain Unix one) are served alike.
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/QtRunLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/run_loop_sources.h"

namespace {

using platform::RunLoop;
using Clock = RunLoop::Clock;
using TimePoint = RunLoop::TimePoint;
using Duration = RunLoop::Duration;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A Qt timer holds an int of milliseconds; a later date is reached in steps.
constexpr std::chrono::milliseconds kLongestQtWait = std::chrono::hours(1);

// Rounded up, so that a wake-up is never early by the rounding.
int millisecondsUntil(TimePoint date) {
  const Duration left = date - Clock::now();
  if (left <= Duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left);
  return static_cast<int>(std::min(milliseconds, kLongestQtWait).count());
}

class QtRunLoop;

// Receives the wake-up events on the loop's thread.
class WakeReceiver final : public QObject {
 public:
  explicit WakeReceiver(QtRunLoop& loop) : loop_(loop) {}
  bool event(QEvent* event) override;

 private:
  QtRunLoop& loop_;
};

class QtRunLoop final : public RunLoop {
 public:
  QtRunLoop() : receiver_(*this), timerWake_(new QTimer(&receiver_)) {
    timerWake_->setSingleShot(true);
    timerWake_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timerWake_, &QTimer::timeout, [this] { fireDueTimers(); });
  }

  void runUntil(TimePoint deadline) override {
    if (Clock::now() >= deadline) return;
    QEventLoop events;
    runLevels_.push_back(&events);
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    deadlineTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadlineTimer, &QTimer::timeout, [&] {
      if (Clock::now() >= deadline) {
        events.quit();
      } else {
        deadlineTimer.start(millisecondsUntil(deadline));
      }
    });
    deadlineTimer.start(millisecondsUntil(deadline));
    // Returns on stop(), at the deadline, or when the application quits.
    events.exec();
    runLevels_.pop_back();
  }

  void runOnce(TimePoint deadline) override {
    const std::uint64_t turnsBefore = turns_;
    // Only makes the dispatcher return; the date is looked at below.
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    deadlineTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadlineTimer, &QTimer::timeout, [] {});
    deadlineTimer.start(millisecondsUntil(deadline));
    QEventLoop events;
    const auto served = [&] { return turns_ != turnsBefore || Clock::now() >= deadline; };
    // What is ready first: a dispatcher may deliver the posted events and
    // then still wait for something more.
    events.processEvents(QEventLoop::AllEvents);
    while (!served()) {
      events.processEvents(QEventLoop::WaitForMoreEvents);
      if (!served()) events.processEvents(QEventLoop::AllEvents);
    }
  }

  void stop() override {
    if (!runLevels_.empty()) runLevels_.back()->quit();
  }

  SourceId addTimer(Duration interval, bool repeats, std::function<void()> fire) override {
    const SourceId id = sources_.addTimer(interval, repeats, std::move(fire));
    armTimerWake();
    return id;
  }

  SourceId addDescriptorSource(int descriptor, std::function<void()> onReadable) override {
    const SourceId id = sources_.addDescriptor(descriptor, std::move(onReadable));
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, &receiver_);
    QObject::connect(notifier, &QSocketNotifier::activated, [this, id] { serveDescriptor(id); });
    notifiers_[id] = notifier;
    return id;
  }

  void removeSource(SourceId id) override {
    if (const auto found = notifiers_.find(id); found != notifiers_.end()) {
      QSocketNotifier* notifier = found->second;
      notifier->setEnabled(false);
      QObject::disconnect(notifier, nullptr, nullptr, nullptr);
      // Its own callback may be the one removing it.
      notifier->deleteLater();
      notifiers_.erase(found);
    }
    if (sources_.remove(id)) armTimerWake();
  }

  void post(std::function<void()> call) override {
    {
      std::lock_guard<std::mutex> lock(postedMutex_);
      posted_.push_back(std::move(call));
    }
    wakeUp();
  }

  void wakeUp() override {
    // One event stands for any number of wake-ups until it is delivered.
    if (!wakePending_.exchange(true))
      QCoreApplication::postEvent(&receiver_, new QEvent(kWakeEvent));
  }

  void onWakeEvent() {
    wakePending_ = false;
    ++turns_;
    runPostedCalls();
  }

 private:
  // For the earliest timer that is not being served, or not at all.
  void armTimerWake() {
    const std::optional<TimePoint> earliest = sources_.earliestTimerDate();
    if (!earliest) {
      timerWake_->stop();
      return;
    }
    timerWake_->start(millisecondsUntil(*earliest));
  }

  void fireDueTimers() {
    sources_.fireDueTimers(Clock::now(), [this] {
      ++turns_;
      // Armed before the callback, for the nested runs it may start.
      armTimerWake();
    });
    armTimerWake();
  }

  void serveDescriptor(SourceId id) {
    if (!sources_.contains(id) || sources_.isServing(id)) return;
    QSocketNotifier* notifier = notifiers_.at(id);
    notifier->setEnabled(false);
    ++turns_;
    sources_.serve(id);
    // The callback may have removed the source.
    if (sources_.contains(id)) notifier->setEnabled(true);
  }

  // Only the calls queued so far: those they post wait for a later turn.
  // While they run, a nested run holds back the others.
  void runPostedCalls() {
    if (runningPostedCalls_) return;
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(postedMutex_);
      calls.swap(posted_);
    }
    if (calls.empty()) return;
    runningPostedCalls_ = true;
    for (auto& call : calls) call();
    runningPostedCalls_ = false;
    bool more = false;
    {
      std::lock_guard<std::mutex> lock(postedMutex_);
      more = !posted_.empty();
    }
    // A nested run may have taken the wake-up of the calls held back.
    if (more) wakeUp();
  }

  WakeReceiver receiver_;
  QTimer* const timerWake_;  // owned by the receiver
  platform::RunLoopSources sources_;
  // The descriptor sources', owned by the receiver.
  std::map<SourceId, QSocketNotifier*> notifiers_;
  // One per active runUntil(), innermost last.
  std::vector<QEventLoop*> runLevels_;
  // Counts the loop's own sources and wake-ups served, which end a runOnce().
  std::uint64_t turns_ = 0;

  std::atomic<bool> wakePending_ = false;
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;  // guarded by postedMutex_
  bool runningPostedCalls_ = false;
};

bool WakeReceiver::event(QEvent* event) {
  if (event->type() != kWakeEvent) return QObject::event(event);
  loop_.onWakeEvent();
  return true;
}

}  // namespace

std::unique_ptr<RunLoop> makeQtRunLoop() {
  if (!QCoreApplication::instance()) {
    std::fputs("makeQtRunLoop: there is no application object whose event loop to use.\n", stderr);
    std::abort();
  }
  return std::make_unique<QtRunLoop>();
}
