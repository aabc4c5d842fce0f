#pragma once
// What the stream fuzzers share: the layout that cuts one input into deliveries, and the check
// that ends a run when a property does not hold.
//
// An input is one configuration byte, then deliveries. A delivery is a length (10 bits: the
// first byte and the low two bits of the second), the pause after it in 10 ms steps (the upper
// six bits of the second byte, 0..630 ms), a control byte whose meaning is the target's, and
// that many bytes (fewer when the input ends first).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace audiodsp::fuzz {

struct Delivery {
  std::span<const uint8_t> bytes;
  uint32_t pauseMs = 0;
  uint8_t control = 0;
};

struct StreamInput {
  uint8_t config = 0;
  std::vector<Delivery> deliveries;
};

inline constexpr size_t kMaxDelivery = 1023;
inline constexpr uint32_t kPauseStepMs = 10;
inline constexpr uint32_t kMaxPauseSteps = 63;

inline StreamInput splitInput(std::span<const uint8_t> input) {
  StreamInput out;
  if (input.empty()) return out;
  out.config = input[0];
  size_t pos = 1;
  while (pos + 3 <= input.size()) {
    const size_t length = input[pos] | size_t(input[pos + 1] & 0x03) << 8;
    Delivery d;
    d.pauseMs = uint32_t(input[pos + 1] >> 2) * kPauseStepMs;
    d.control = input[pos + 2];
    pos += 3;
    d.bytes = input.subspan(pos, std::min(length, input.size() - pos));
    pos += d.bytes.size();
    out.deliveries.push_back(d);
  }
  return out;
}

// The inverse, for writing seeds: appends one delivery (bytes longer than kMaxDelivery are cut,
// pauses are rounded down to the step and capped).
inline void appendDelivery(std::vector<uint8_t>& out, std::span<const uint8_t> bytes, uint32_t pauseMs,
                           uint8_t control) {
  const size_t length = std::min(bytes.size(), kMaxDelivery);
  const uint32_t steps = std::min(pauseMs / kPauseStepMs, kMaxPauseSteps);
  out.push_back(uint8_t(length & 0xFF));
  out.push_back(uint8_t(steps << 2 | length >> 8));
  out.push_back(control);
  out.insert(out.end(), bytes.begin(), bytes.begin() + length);
}

// Ends the run when a property fails; libFuzzer keeps the input that did it.
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace audiodsp::fuzz
