#pragma once
// The timers of the send chain with their intervals and whether they run from the start, and how
// every timer is built from such an entry: `Timer Timer22 = makeTimer(loop, timers::Timer22);`. The
// window's own timers are listed beside these in shell/window_timers.h.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/timer.h"

namespace audiodsp {

struct TimerSpec {
  std::string_view name;
  uint32_t intervalMs;
  bool enabledAtStart;
};

namespace timers {

// Send chain and link supervision.
inline constexpr TimerSpec Timer1{"Timer1", 500, false};       // keep-alive poll
inline constexpr TimerSpec intimer{"intimer", 2000, false};    // watchdog: silent device
inline constexpr TimerSpec sendTimer{"sendTimer", 10, false};  // takes the next pending slot
inline constexpr TimerSpec Timer7{"Timer7", 200, false};       // writes the taken slot
inline constexpr TimerSpec Timer4{"Timer4", 300, false};       // pause before polling and sending resume
inline constexpr TimerSpec chcon{"chcon", 800, false};         // handshake: first reply
inline constexpr TimerSpec chcon112{"chcon112", 1500, false};  // handshake: group image
inline constexpr TimerSpec chcon188{"chcon188", 2500, false};  // handshake: preset names

}  // namespace timers

// A timer built from its map entry: `Timer Timer22 = makeTimer(loop, timers::Timer22);`
inline Timer makeTimer(EventLoop& loop, const TimerSpec& spec) {
  return Timer(loop, std::string(spec.name), spec.intervalMs, spec.enabledAtStart);
}

}  // namespace audiodsp
