#include "qt/qt_event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/timer.h"
#include "qt_app.h"

namespace audiodsp {
namespace {

class QtEventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }
};

TEST_F(QtEventLoopTest, TimerFiresEveryIntervalWhileTheWaitRuns) {
  QtEventLoop loop;
  Timer timer(loop, "t", 20, true);
  std::vector<Tick> fired;
  timer.onTimer = [&] { fired.push_back(loop.tick()); };
  const Tick start = loop.tick();
  loop.wait(110);
  EXPECT_GE(loop.tick() - start, 110u);
  // A busy machine delays single ticks; the rhythm stays the interval.
  ASSERT_GE(fired.size(), 3u);
  EXPECT_LE(fired.size(), 6u);
  EXPECT_GE(fired.front() - start, 19u);
  EXPECT_GE((fired.back() - fired.front()) / (fired.size() - 1), 17u);
}

TEST_F(QtEventLoopTest, IdleTimerSleepsUntilWokenThenTicksOnItsOldRhythm) {
  // Long enough an interval that a busy machine's lateness cannot pass for the wrong rhythm.
  QtEventLoop loop;
  Timer timer(loop, "t", 200, true);
  std::vector<Tick> fired;
  bool nothingToDo = true;
  timer.onTimer = [&] {
    fired.push_back(loop.tick());
    if (nothingToDo) timer.idle();
  };
  const Tick start = loop.tick();
  loop.wait(300);
  ASSERT_EQ(fired.size(), 1u) << "an idle timer must not fire";
  EXPECT_TRUE(timer.enabled());
  // Half-way between two ticks of its rhythm (the timer's schedule from the start, which a late
  // tick does not move), so the right tick and a whole interval after the wake lie 100 ms apart.
  while ((loop.tick() - start) % 200 < 90 || (loop.tick() - start) % 200 > 120) loop.wait(5);

  nothingToDo = false;
  const Tick woken = loop.tick();
  const Tick due = ((woken - start) / 200 + 1) * 200;
  timer.wake();
  loop.wait(170);
  ASSERT_EQ(fired.size(), 2u) << "woken " << woken - start << " ms after the start";
  EXPECT_GE(fired[1] - start, due - 2);
  EXPECT_LT(fired[1] - start, due + 70) << "woken " << woken - start << " ms after the start";

  // Stopped while idle, it stays stopped after a wake.
  nothingToDo = true;
  loop.wait(250);
  const size_t before = fired.size();
  timer.stop();
  timer.wake();
  loop.wait(250);
  EXPECT_EQ(fired.size(), before);
}

TEST_F(QtEventLoopTest, HandlerThatDisablesItsTimerMakesItOneShotAndReenablingRestarts) {
  QtEventLoop loop;
  Timer timer(loop, "once", 15, true);
  std::vector<Tick> fired;
  timer.onTimer = [&] {
    fired.push_back(loop.tick());
    timer.stop();
  };
  loop.wait(80);
  EXPECT_EQ(fired.size(), 1u);
  // Enabled again about 65 ms after its tick, a timer that kept its old rhythm would fire 10 ms later;
  // the interval starts again on enabling, so it fires a whole interval later (or later still on a
  // busy machine, never sooner).
  const Tick enabledAt = loop.tick();
  timer.start();
  loop.wait(80);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_GE(fired[1] - enabledAt, 14u);
}

TEST_F(QtEventLoopTest, NestedWaitKeepsTimersRunningAndDoesNotReenterTheWaitingHandler) {
  QtEventLoop loop;
  Timer outer(loop, "outer", 10, true);
  Timer other(loop, "other", 10, true);
  int outerFires = 0;
  int otherFires = 0;
  int maxDepth = 0;
  outer.onTimer = [&] {
    ++outerFires;
    outer.stop();
    outer.start();
    loop.wait(60);  // its own ticks fall due meanwhile and are dropped
  };
  other.onTimer = [&] {
    ++otherFires;
    maxDepth = std::max(maxDepth, loop.waitDepth());
  };
  const Tick start = loop.tick();
  loop.wait(30);
  // The outer wait lasts until the nested one inside the handler has ended.
  EXPECT_GE(loop.tick() - start, 70u);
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
  loop.wait(1000);
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(loop.tick(), start);  // wrapped
  EXPECT_LT(loop.tick(), 100u);
  EXPECT_GE(took, std::chrono::milliseconds(25));
  EXPECT_LT(took, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace audiodsp
