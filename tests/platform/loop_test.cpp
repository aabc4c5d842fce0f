#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/real_time_loop.h"
#include "platform/timer.h"
#include "platform/virtual_loop.h"

namespace audiodsp {
namespace {

constexpr Tick kTop = 0xFFFFFFFFu;

struct WaitCase {
  Tick start;
  uint32_t ms;
  uint32_t elapsed;  // virtual milliseconds the wait takes
};

class WaitEnd : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitEnd, EndsAtTheDeadlineOrAtTheWrap) {
  const WaitCase& c = GetParam();
  VirtualLoop loop(c.start);
  int ticks = 0;
  Timer timer(loop, "t", 1, true);
  timer.onTimer = [&] { ++ticks; };
  loop.wait(c.ms);
  EXPECT_EQ(loop.micros(), uint64_t{c.elapsed} * 1000);
  EXPECT_EQ(loop.tick(), static_cast<Tick>(c.start + c.elapsed));
  // The timers kept running during the wait, once per millisecond.
  EXPECT_EQ(ticks, static_cast<int>(c.elapsed));
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitEnd,
                         ::testing::Values(WaitCase{0, 100, 100}, WaitCase{5000, 0, 0},
                                           WaitCase{kTop - 9, 1000, 10}, WaitCase{kTop - 9, 10, 10},
                                           WaitCase{kTop - 9, 5, 5}, WaitCase{kTop, 50, 1},
                                           WaitCase{kTop - 99, 100, 100}));

TEST(VirtualWait, StartsAtWholeTicksLikeTheTickCounter) {
  VirtualLoop loop;
  loop.sleepMicros(10'500);  // tick 10, half way to 11
  loop.wait(50);
  EXPECT_EQ(loop.tick(), 60u);
  EXPECT_EQ(loop.micros(), 60'000u);
}

TEST(VirtualWait, JumpsToTheNextDueTimeInsteadOfSpinning) {
  VirtualLoop loop;
  int fired = 0;
  Timer timer(loop, "t", 3'600'000, true);  // once an hour
  timer.onTimer = [&] { ++fired; };
  const auto before = std::chrono::steady_clock::now();
  loop.wait(24u * 3'600'000);  // a day of virtual time
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
  EXPECT_EQ(fired, 24);
  EXPECT_EQ(loop.tick(), 24u * 3'600'000);
}

TEST(VirtualWait, NestedWaitsEndByTheirOwnStarts) {
  VirtualLoop loop;
  std::vector<std::string> log;
  Timer inner(loop, "inner", 90, true);
  inner.onTimer = [&] {
    inner.stop();
    log.push_back("inner-start@" + std::to_string(loop.tick()));
    loop.wait(50);  // runs past the outer deadline
    log.push_back("inner-end@" + std::to_string(loop.tick()));
  };
  Timer other(loop, "other", 25, true);
  other.onTimer = [&] { log.push_back("other@" + std::to_string(loop.tick())); };
  loop.wait(100);
  log.push_back("outer-end@" + std::to_string(loop.tick()));
  EXPECT_EQ(log, (std::vector<std::string>{"other@25", "other@50", "other@75", "inner-start@90", "other@100",
                                           "other@125", "inner-end@140", "outer-end@140"}));
}

TEST(VirtualWait, HandlesPostedEventsAndEventsTheyPost) {
  VirtualLoop loop;
  std::vector<std::string> log;
  loop.post([&] {
    log.push_back("a@" + std::to_string(loop.tick()));
    loop.post([&] { log.push_back("c@" + std::to_string(loop.tick())); });
  });
  loop.post([&] { log.push_back("b@" + std::to_string(loop.tick())); });
  loop.postAtMicros(30'500, [&] { log.push_back("late@" + std::to_string(loop.micros())); });
  loop.wait(40);
  EXPECT_EQ(log, (std::vector<std::string>{"a@0", "b@0", "c@0", "late@30500"}));
  EXPECT_EQ(loop.tick(), 40u);
}

TEST(VirtualSleep, HandlesNothingAndMovesTheClock) {
  VirtualLoop loop(1000);
  int events = 0;
  int ticks = 0;
  Timer timer(loop, "t", 10, true);
  timer.onTimer = [&] { ++ticks; };
  loop.post([&] { ++events; });
  loop.sleep(100);
  EXPECT_EQ(loop.tick(), 1100u);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(ticks, 0);
  loop.runPending();
  EXPECT_EQ(events, 1);
  EXPECT_EQ(ticks, 1);  // one late tick, not ten
  EXPECT_EQ(loop.tick(), 1100u);
}

TEST(VirtualWaitUntil, EndsWhenItsConditionHoldsOrAtTheDeadline) {
  VirtualLoop loop(1000);
  bool answered = false;
  loop.postAtMicros(30'000, [&] { answered = true; });
  EXPECT_TRUE(loop.waitUntil([&] { return answered; }, 100));
  EXPECT_EQ(loop.tick(), 1030u);  // not a millisecond more than it took
  EXPECT_FALSE(loop.waitUntil([] { return false; }, 100));
  EXPECT_EQ(loop.tick(), 1130u);
}

TEST(VirtualAdvance, RunsEverythingDueUpToTheTargetAndStops) {
  VirtualLoop loop;
  std::vector<uint64_t> at;
  loop.postAtMicros(999, [&] { at.push_back(loop.micros()); });
  loop.postAtMicros(1000, [&] { at.push_back(loop.micros()); });
  loop.postAtMicros(1001, [&] { at.push_back(loop.micros()); });
  loop.advance(1);
  EXPECT_EQ(at, (std::vector<uint64_t>{999, 1000}));
  loop.advanceMicros(1);
  EXPECT_EQ(at, (std::vector<uint64_t>{999, 1000, 1001}));
}

TEST(VirtualPost, FromOtherThreadsInOrderPerThread) {
  VirtualLoop loop;
  std::vector<int> got;
  std::thread::id ranOn;
  std::thread poster([&] {
    for (int i = 0; i < 1000; ++i) {
      loop.post([&, i] {
        got.push_back(i);
        ranOn = std::this_thread::get_id();
      });
    }
  });
  poster.join();
  loop.runPending();
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// An idle wait wakes for its deadline and for what is posted, and now and then spuriously; one that
// spins wakes thousands of times in the same span, however busy the machine.
constexpr uint64_t kFewWakeups = 5;

TEST(RealTimeLoop, IdleWaitBlocksInsteadOfSpinning) {
  RealTimeLoop loop;
  const auto before = std::chrono::steady_clock::now();
  const Tick start = loop.tick();
  const uint64_t woken = loop.wakeups();
  loop.wait(300);
  EXPECT_GE(loop.tick() - start, 300u);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(299));
  EXPECT_LE(loop.wakeups() - woken, kFewWakeups);
}

TEST(RealTimeLoop, TimersAndPostsFromAnotherThreadRunDuringAWait) {
  RealTimeLoop loop;
  const Tick start = loop.tick();
  Timer timer(loop, "t", 50, true);
  std::vector<Tick> fired;
  std::atomic<bool> ticked{false};
  timer.onTimer = [&] {
    fired.push_back(loop.tick());
    ticked = true;
  };
  std::atomic<int> events{0};
  size_t firedBeforeEvent = 0;
  std::thread::id ranOn;
  // Posted while the loop sleeps towards its next tick, so the post has to wake it.
  std::thread poster([&] {
    while (!ticked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loop.post([&] {
      ++events;
      firedBeforeEvent = fired.size();
      ranOn = std::this_thread::get_id();
    });
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);  // against a hang
  while ((fired.size() < 4 || events == 0) && std::chrono::steady_clock::now() < giveUp) loop.wait(50);
  poster.join();
  EXPECT_EQ(events.load(), 1);
  EXPECT_GE(firedBeforeEvent, 1u);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // Every tick keeps to the rhythm: the k-th never before k intervals, and ticks a busy machine
  // made late are dropped, not fired in a burst that would run ahead of it.
  ASSERT_GE(fired.size(), 4u);
  for (size_t k = 0; k < fired.size(); ++k) EXPECT_GE(fired[k] - start, 50 * (k + 1)) << "tick " << k;
}

TEST(RealTimeLoop, WaitEndsAtTheWrapOfTheTick) {
  RealTimeLoop loop(kTop - 29);
  loop.wait(20000);
  EXPECT_LT(loop.tick(), 10000u);  // wrapped, and ended there rather than 20 s on
}

TEST(RealTimeLoop, SleepHandlesNothing) {
  RealTimeLoop loop;
  int events = 0;
  loop.post([&] { ++events; });
  const Tick start = loop.tick();
  loop.sleep(40);
  EXPECT_GE(loop.tick() - start, 40u);
  EXPECT_EQ(events, 0);
  loop.processEvents();
  EXPECT_EQ(events, 1);
}

TEST(RealTimeLoop, RunEndsWhenAnotherThreadQuits) {
  RealTimeLoop loop;
  std::atomic<int> events{0};
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) loop.post([&] { ++events; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.quit();
  });
  const uint64_t woken = loop.wakeups();
  loop.run();
  poster.join();
  EXPECT_EQ(events.load(), 100);
  // At most one wake-up for each post and the quit; a run that spins through the 50 ms makes thousands.
  EXPECT_LE(loop.wakeups() - woken, 101 + kFewWakeups);
}

}  // namespace
}  // namespace audiodsp
