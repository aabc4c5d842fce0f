/*
 * Converts between parameter indexes and the values shown to the operator, and back again.
 * NearestIndex snaps a typed or measured value onto one of the ascending tables. The delay, fader
 * and master volume functions turn slider steps or pixel rows into units by plain arithmetic.
 * Temperature readings go through the same nearest-entry rule on TempTable, and the result is
 * formatted with celsiusOfIndex. Hex texts are parsed with a 64-bit accumulator so an overflow is
 * caught before it can wrap.
 */
#include "model/value_tables.h"

#include <algorithm>
#include <cmath>

#include "protocol/frame_codec.h"

namespace audiodsp {

namespace {
constexpr std::string_view kDegrees =
    " \xC2\xB0"
    "C";
}  // namespace

// Scans for the first entry at or above value and picks that entry or the one before, whichever is
// closer. With table {1, 2, 4}, value 3 ties (1 against 1) and gives 1, while 3.5 gives 2. A
// one-entry table skips the loop and returns 0.
int NearestIndex(std::span<const double> table, double value) {
  if (table.empty() || std::isnan(value)) return 0;
  for (size_t i = 1; i < table.size(); ++i) {
    if (value <= table[i]) {
      // A value below table[0] makes the left distance negative, so it always picks i - 1, which
      // is 0.
      return static_cast<int>((value - table[i - 1]) > (table[i] - value) ? i : i - 1);
    }
  }
  return static_cast<int>(table.size() - 1);
}

double delayMs(int steps) {
  return static_cast<double>(static_cast<long double>(steps) * 0.021L);
}

double delayMetres(int steps) {
  // 100 steps give 2.1 ms, which is about 0.723 m.
  return static_cast<double>(delayMs(steps) / 2.9034L);
}

double delayFeet(int steps) {
  return static_cast<double>(delayMs(steps) * 3.281L / 2.9034L);
}

double faderLevel(int y) {
  // (5 - (y - 26) * 25 / 179) * 10 over one denominator, truncated toward zero exactly as
  // integer division does; the float form can only differ where the value is an integer.
  const int tenths = (50 * 179 - 250 * (y - 26)) / 179;
  return tenths / 10.0;
}

double masterVolumeLevel(int position) {
  // 301 gives 0.0 dB, 150 gives -30.2 and 0 gives -60.2.
  return (2 * position - 602) / 10.0;
}

int temperatureIndex(uint16_t reading) {
  // The cap equals the last TempTable entry, so any higher reading lands on index 30. A reading of
  // 1200 lies between 1184 and 1260, is closer to 1184, and gives index 1, which is 68 degrees.
  return NearestIndex(TempTable, std::min<double>(reading, kTempReadingMax));
}

std::string temperatureText(int index) {
  if (index <= 0) return ">=70" + std::string(kDegrees);
  if (index >= kTempMaxIndex) return "<=10" + std::string(kDegrees);
  return std::to_string(celsiusOfIndex(index)) + std::string(kDegrees);
}

std::string thresholdText(int index) {
  if (index <= 0) return ">=70" + std::string(kDegrees);
  return std::to_string(celsiusOfIndex(index)) + std::string(kDegrees);
}

std::string wordToHex(uint16_t value) {
  // 301 is 0x012D, so the bytes are {0x01, 0x2D}.
  const std::array<uint8_t, 2> bytes = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  return toHex(bytes);
}

std::optional<uint32_t> hexToInt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    const int d = hexDigitValue(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint64_t>(d);
    // Checked after each digit, so the 64-bit value cannot wrap. "FFFFFFFF" passes and "100000000"
    // fails on its ninth digit. Leading zeros are allowed at any length.
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

}  // namespace audiodsp
