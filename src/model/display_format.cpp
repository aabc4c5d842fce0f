/*
 * Turns model values into their display text and reads typed numbers back. The unit formatters all
 * go through fixed(), which prints with snprintf and drops the sign of a value that rounds to
 * zero. formatGeneral first rounds to 15 significant digits through an exponent form, then writes
 * that many decimals and trims zeros. parseDecimal checks every character itself before calling
 * from_chars, so exponents, a plus sign, blanks and letters are refused.
 */
#include "model/display_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "model/value_tables.h"

namespace audiodsp {

namespace {

// Fixed decimals, without the minus sign of a value that rounds to zero: a level a hair
// below 0 is shown as "0.0", never "-0.0".
std::string fixed(double v, int decimals) {
  // The first snprintf only measures; the second writes into the string, whose own terminator slot
  // takes the NUL. Example: -0.04 at one decimal prints "-0.0", which holds only '-', '0' and '.',
  // so the minus is removed.
  std::string s(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", decimals, v)), '\0');
  std::snprintf(s.data(), s.size() + 1, "%.*f", decimals, v);
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace

std::string outputTitle(int output) {
  static constexpr const char* kTitles[] = {"High", "Mid", "Low", "Main"};
  // Masking with 3 keeps any int inside the four titles: 5 gives "Mid", and -1 gives "Main".
  return kTitles[output & 3];
}

std::string formatDb(double db) {
  return fixed(db, 1) + " dB";
}
std::string formatMs(double ms) {
  return fixed(ms, 3) + " Ms";
}
std::string formatMetres(double metres) {
  return fixed(metres, 3) + " Mm";
}
std::string formatFeet(double feet) {
  return fixed(feet, 3) + " Ft";
}

std::string formatMasterVolume(int position) {
  return position == 0 ? std::string("Mute") : formatDb(masterVolumeLevel(position));
}

std::string formatGeneral(double value) {
  // Infinity and NaN go out as printf writes them.
  if (!std::isfinite(value)) return fixed(value, 0);
  if (value == 0) return "0";
  // Round to 15 significant digits first, then write that without an exponent.
  char buf[32];
  // Example: 19.7 prints as 1.97000000000000e+01; the exponent is 1, so 13 decimals give
  // 19.7000000000000, and trimming leaves "19.7". For 1e20 the decimals drop to 0, which writes
  // every digit.
  std::snprintf(buf, sizeof buf, "%.14e", value);
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  const int decimals = std::max(0, 14 - exponent);
  std::string s = fixed(std::strtod(buf, nullptr), decimals);
  // Zeros are trimmed only after a point, so "1000" keeps its own.
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::optional<double> parseDecimal(std::string_view text) {
  // Only a leading minus is taken off; any later one fails the character check.
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view body = negative ? text.substr(1) : text;
  int points = 0;
  int digits = 0;
  bool nonzeroBeforePoint = false;
  for (char ch : body) {
    if (ch == '.') {
      ++points;
    } else if (ch >= '0' && ch <= '9') {
      ++digits;
      if (points == 0 && ch != '0') nonzeroBeforePoint = true;
    } else {
      return std::nullopt;
    }
  }
  // A lone "." or "-" has no digit; "1.2.3" has two points.
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Without an exponent only a huge whole part overflows; anything else is a vanishing fraction.
    value = nonzeroBeforePoint ? std::numeric_limits<double>::max() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  // "-0" reads as negative zero.
  return negative ? -value : value;
}

std::string formatTemperature(uint16_t reading) {
  return temperatureText(temperatureIndex(reading));
}

std::string formatAttenuation(uint8_t db) {
  return std::to_string(db) + " dB";
}

}  // namespace audiodsp
