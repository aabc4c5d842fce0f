#include "qt/qt_event_loop.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/timer.h"
#include "qt_app.h"

namespace audiodsp {
namespace {

class QtEventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }

  // Runs the loop until done holds; the bound only stops a hang.
  template <class P>
  static bool waitUntil(QtEventLoop& loop, P done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < giveUp) loop.wait(5);
    return done();
  }

  // Waits until the loop is `from` to `to` ms past a multiple of `period` after `start`.
  static void waitForPhase(QtEventLoop& loop, Tick start, uint32_t period, uint32_t from, uint32_t to) {
    while ((loop.tick() - start) % period < from || (loop.tick() - start) % period > to) loop.wait(2);
  }
};

// How often Qt's event dispatcher woke: it says "awake" whenever it returns from waiting for events
// and on every pass that does not wait, so a wait that spins shows thousands where a blocking one
// shows one for each thing it handled.
class DispatcherWakeups {
 public:
  DispatcherWakeups()
      : connection_(QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                     [this] { ++count; })) {}
  ~DispatcherWakeups() { QObject::disconnect(connection_); }
  DispatcherWakeups(const DispatcherWakeups&) = delete;
  DispatcherWakeups& operator=(const DispatcherWakeups&) = delete;
  int count = 0;

 private:
  QMetaObject::Connection connection_;
};

// A one-shot timer that writes its name into the order of events.
struct Marker {
  Marker(EventLoop& loop, uint32_t ms, std::vector<std::string>& order) : timer(loop, "marker", ms, true) {
    timer.onTimer = [this, &order] {
      order.push_back("marker");
      timer.stop();
    };
  }
  Timer timer;
};

TEST_F(QtEventLoopTest, IdleWaitSleepsAndATimerWakesItOnlyForItsTicks) {
  QtEventLoop loop;
  DispatcherWakeups idle;
  loop.wait(300);
  EXPECT_LE(idle.count, 5) << "an idle wait of 300 ms woke " << idle.count << " times";

  Timer timer(loop, "t", 20, true);
  std::vector<Tick> fired;
  timer.onTimer = [&] { fired.push_back(loop.tick()); };
  DispatcherWakeups ticking;
  loop.wait(300);
  // A tick and the odd wake-up for Qt's own bookkeeping, not a wake-up for each millisecond.
  EXPECT_LE(size_t(ticking.count), 2 * fired.size() + 5) << fired.size() << " ticks";
}

TEST_F(QtEventLoopTest, TimerFiresEveryIntervalWhileTheWaitRuns) {
  QtEventLoop loop;
  const Tick start = loop.tick();
  Timer timer(loop, "t", 20, true);
  std::vector<Tick> fired;
  timer.onTimer = [&] { fired.push_back(loop.tick()); };
  ASSERT_TRUE(waitUntil(loop, [&] { return fired.size() >= 5; }));
  // The k-th tick never comes before k intervals (a millisecond of the tick's rounding aside); a
  // busy machine makes ticks late, never early, and a late one is not made up by a burst.
  for (size_t k = 0; k < fired.size(); ++k) EXPECT_GE(fired[k] - start, 20 * (k + 1) - 1) << "tick " << k;
}

TEST_F(QtEventLoopTest, IdleTimerSleepsUntilWokenThenTicksOnItsOldRhythm) {
  QtEventLoop loop;
  const Tick start = loop.tick();
  Timer timer(loop, "t", 200, true);
  std::vector<std::string> order;
  bool nothingToDo = true;
  timer.onTimer = [&] {
    order.push_back("tick");
    if (nothingToDo) timer.idle();
  };
  ASSERT_TRUE(waitUntil(loop, [&] { return !order.empty(); }));
  loop.wait(500);
  ASSERT_EQ(order, std::vector<std::string>{"tick"}) << "an idle timer must not fire";
  EXPECT_TRUE(timer.enabled());

  // Woken 80 to 120 ms before the next tick of its rhythm, the timer fires there; restarted by the
  // wake it would fire a whole interval after it. A marker set for half-way between the two comes
  // after the right tick and before the wrong one, and the loop fires what is due in the order it
  // fell due, however late it runs.
  waitForPhase(loop, start, 200, 80, 120);
  const uint32_t toTick = 200 - (loop.tick() - start) % 200;
  nothingToDo = false;
  Marker marker(loop, (toTick + 200) / 2, order);
  timer.wake();
  ASSERT_TRUE(waitUntil(loop, [&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"tick", "tick", "marker"}));

  // Stopped while idle, it stays stopped after a wake.
  nothingToDo = true;
  const size_t before = order.size();
  ASSERT_TRUE(waitUntil(loop, [&] { return order.size() == before + 1; }));
  timer.stop();
  timer.wake();
  loop.wait(500);
  EXPECT_EQ(order.size(), before + 1);
}

TEST_F(QtEventLoopTest, HandlerThatDisablesItsTimerMakesItOneShotAndReenablingRestarts) {
  QtEventLoop loop;
  const Tick start = loop.tick();
  Timer timer(loop, "once", 100, true);
  std::vector<std::string> order;
  timer.onTimer = [&] {
    order.push_back("once");
    timer.stop();
  };
  ASSERT_TRUE(waitUntil(loop, [&] { return !order.empty(); }));
  loop.wait(250);
  EXPECT_EQ(order, std::vector<std::string>{"once"});
  // Enabled again 30 to 50 ms before a tick of its old rhythm, the timer starts its interval afresh:
  // it fires after a marker set for three quarters of an interval, where the old rhythm would have
  // fired before it.
  waitForPhase(loop, start, 100, 50, 70);
  Marker marker(loop, 75, order);
  timer.start();
  ASSERT_TRUE(waitUntil(loop, [&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"once", "marker", "once"}));
}

TEST_F(QtEventLoopTest, NestedWaitKeepsTimersRunningAndDoesNotReenterTheWaitingHandler) {
  QtEventLoop loop;
  Timer outer(loop, "outer", 10, true);
  Timer other(loop, "other", 10, true);
  int outerFires = 0;
  int otherFires = 0;
  int maxDepth = 0;
  bool nestedEnded = false;
  outer.onTimer = [&] {
    ++outerFires;
    outer.stop();
    outer.start();
    // Its own ticks fall due meanwhile and are dropped; the other timer's run.
    waitUntil(loop, [&] { return otherFires >= 5; });
    nestedEnded = true;
  };
  other.onTimer = [&] {
    ++otherFires;
    maxDepth = std::max(maxDepth, loop.waitDepth());
  };
  loop.wait(30);
  // The outer wait lasts until the nested ones inside the handler have ended.
  EXPECT_TRUE(nestedEnded);
  EXPECT_EQ(outerFires, 1);
  EXPECT_EQ(maxDepth, 2);
  EXPECT_GE(otherFires, 5);
}

TEST_F(QtEventLoopTest, PostFromOtherThreadsRunsInOrderOnTheLoopThread) {
  QtEventLoop loop;
  std::vector<int> order;
  std::atomic<bool> offThread{false};
  const auto loopThread = std::this_thread::get_id();
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i)
      loop.post([&, i] {
        if (std::this_thread::get_id() != loopThread) offThread = true;
        order.push_back(i);
      });
  });
  poster.join();
  loop.wait(20);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[size_t(i)], i);
  EXPECT_FALSE(offThread);
}

TEST_F(QtEventLoopTest, SleepHandlesNothingAndProcessEventsRunsWhatIsPending) {
  QtEventLoop loop;
  bool ran = false;
  loop.post([&] { ran = true; });
  const Tick start = loop.tick();
  loop.sleep(25);
  EXPECT_GE(loop.tick() - start, 25u);
  EXPECT_FALSE(ran);
  loop.processEvents();
  EXPECT_TRUE(ran);
}

TEST_F(QtEventLoopTest, TickWrapsAtTwoToThe32AndEndsTheWaitEarly) {
  QtEventLoop loop(0xFFFFFFFFu - 30);
  const Tick start = loop.tick();
  const auto before = std::chrono::steady_clock::now();
  loop.wait(20000);
  EXPECT_LT(loop.tick(), start);   // wrapped
  EXPECT_LT(loop.tick(), 10000u);  // and ended there rather than 20 s on
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(25));
}

}  // namespace
}  // namespace audiodsp
