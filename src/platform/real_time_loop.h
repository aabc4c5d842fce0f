#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

#include "platform/scheduled_loop.h"

namespace audiodsp {

// A small loop on the monotonic clock for programs without a window system (audiodspctl) and for the
// tests that run the window or the serial driver in real time (a pseudo-terminal, the reader thread).
// Idle waits block on a condition variable until the next event, timer or deadline.
class RealTimeLoop : public ScheduledLoop {
 public:
  // The tick starts at the system's uptime in milliseconds, like the window system's tick counter.
  RealTimeLoop();
  // The tick starts at the given value (lets a test put the wrap at 2^32 a few milliseconds ahead).
  explicit RealTimeLoop(Tick start);

  void sleep(uint32_t ms) override;
  uint64_t micros() const override;

  // Handles events until quit() is called (from a handler or from any thread).
  void run();
  void quit();

  // How often an idle wait has returned (a post, a deadline, a spurious wake-up); loop thread only.
  // An idle loop wakes only for what it has to do, so a count far above that is a wait that spins.
  uint64_t wakeups() const { return wakeups_; }

 protected:
  void idleUntil(std::unique_lock<std::mutex>& lock, uint64_t untilMicros) override;

 private:
  const std::chrono::steady_clock::time_point origin_;
  bool quit_ = false;     // loop thread only
  uint64_t wakeups_ = 0;  // loop thread only
};

namespace detail {
inline Tick uptimeMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Tick>(static_cast<uint64_t>(ts.tv_sec) * 1000 +
                           static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}
}  // namespace detail

inline RealTimeLoop::RealTimeLoop() : RealTimeLoop(detail::uptimeMs()) {}

inline RealTimeLoop::RealTimeLoop(Tick start)
    : ScheduledLoop(start), origin_(std::chrono::steady_clock::now()) {}

inline uint64_t RealTimeLoop::micros() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin_)
          .count());
}

inline void RealTimeLoop::sleep(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline void RealTimeLoop::idleUntil(std::unique_lock<std::mutex>& lock, uint64_t untilMicros) {
  // One wait: a post, the deadline or a spurious wake-up all send the caller round again.
  if (untilMicros == std::numeric_limits<uint64_t>::max()) {
    wakeup_.wait(lock);
  } else {
    wakeup_.wait_until(lock, origin_ + std::chrono::microseconds(untilMicros));
  }
  ++wakeups_;
}

inline void RealTimeLoop::run() {
  while (!quit_) {
    runDue();
    if (quit_) break;
    idleOnce(std::numeric_limits<uint64_t>::max());
  }
  quit_ = false;
}

// Delivered as an event, so it wakes an idle run() from any thread without a lock of its own.
inline void RealTimeLoop::quit() {
  post([this] { quit_ = true; });
}

}  // namespace audiodsp
