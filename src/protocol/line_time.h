#pragma once
// Time on the line. Every line of this program runs at 9600 baud, 8N1: a byte is a start bit, eight
// data bits and a stop bit. The simulator paces its wire with it and the client waits for replies by it,
// so both must count alike.
#include <cstdint>

namespace audiodsp {

inline constexpr uint64_t kLineBaud = 9600;
inline constexpr uint64_t kLineBitsPerByte = 10;
inline constexpr double kLineByteMicros = 1e6 * double(kLineBitsPerByte) / double(kLineBaud);  // 1041.67

// Time that `bytes` take on the line in whole microseconds, truncated.
constexpr uint64_t lineMicros(uint64_t bytes) {
  return bytes * kLineBitsPerByte * 1'000'000 / kLineBaud;
}

// The same in whole milliseconds, rounded up: a wait of this long has seen the last byte arrive.
constexpr uint64_t lineMillis(uint64_t bytes) {
  return (bytes * kLineBitsPerByte * 1000 + kLineBaud - 1) / kLineBaud;
}

}  // namespace audiodsp
