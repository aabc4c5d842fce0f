#pragma once
// The fixed text forms in which values are shown: levels with one decimal and " dB",
// delays with three decimals and their unit, table entries in the shortest general form;
// and the one reading of a number typed back, shared by the window's fields and the CLI.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace audiodsp {

std::string formatDb(double db);                  // "0.0 dB", "-59.8 dB"
std::string formatMs(double ms);                  // "8.652 Ms"
std::string formatMetres(double metres);          // "2.980 Mm"
std::string formatFeet(double feet);              // "9.777 Ft"
std::string formatMasterVolume(int position);     // "Mute" for 0, else the level as formatDb
std::string formatTemperature(uint16_t reading);  // the sensor's raw reading: "32 °C"
std::string formatAttenuation(uint8_t db);        // "12 dB"
// An output as the window names it: "High", "Mid", "Low", "Main" for 0..3.
std::string outputTitle(int output);
// Up to 15 significant digits, no exponent, no trailing zeros: "19.7", "1000", "1", "-3.2", "0".
std::string formatGeneral(double value);

// A decimal number with "." as its point: an optional minus sign, digits with at most one point, at
// least one digit. Empty texts, a lone point or minus, two points and anything else give nullopt. A
// number too large for a double reads as the largest double of its sign (the callers clamp it).
std::optional<double> parseDecimal(std::string_view text);

}  // namespace audiodsp
