#pragma once
// The window's own timers (connection control, the lamp, the exchanges, the start-up search) with
// their intervals and whether they run from the start; the send chain's are in session/timer_map.h.
#include "session/timer_map.h"

namespace audiodsp::timers {

// Connection control and the window.
inline constexpr TimerSpec Timer6{"Timer6", 2000, false};       // re-enables the connect button
inline constexpr TimerSpec Timer13{"Timer13", 1000, true};      // connection lamp
inline constexpr TimerSpec refurbish{"refurbish", 3000, true};  // port list refresh while closed
inline constexpr TimerSpec brocar1{"brocar1", 3000, true};      // lost-port check while open
// Exchanges.
inline constexpr TimerSpec Timer2{"Timer2", 10, false};        // "DeviceID change to " message
inline constexpr TimerSpec Timer11{"Timer11", 10, false};      // "Successfully save."
inline constexpr TimerSpec Timer22{"Timer22", 10000, false};   // preset load time-out
inline constexpr TimerSpec Timer3{"Timer3", 800, false};       // preset load progress
inline constexpr TimerSpec Timer8{"Timer8", 700, false};       // block reads of save-all
inline constexpr TimerSpec Timer9{"Timer9", 16000, false};     // save-all time-out
inline constexpr TimerSpec Timer10{"Timer10", 1000, false};    // block writes of load-all
inline constexpr TimerSpec Timer12{"Timer12", 800, false};     // load-one-group progress
inline constexpr TimerSpec trunon1{"trunon1", 10, false};      // initial-data upload
inline constexpr TimerSpec Timer332{"Timer332", 1500, false};  // initial data: source time-out
inline constexpr TimerSpec Timer333{"Timer333", 300, false};   // initial data from a device: progress
inline constexpr TimerSpec Timer342{"Timer342", 200, false};   // initial data from a file: progress
inline constexpr TimerSpec Timer124{"Timer124", 10, true};     // start-up search

}  // namespace audiodsp::timers
