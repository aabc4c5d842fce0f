#pragma once
// What the device's replies carry besides group images: its settings block (command 0x21), its
// status block (the poll reply) and its preset names. The window, the client and the simulator read
// and write these bytes only through here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/frame_codec.h"

namespace audiodsp {

using BlockBytes = std::array<uint8_t, 8>;

// The settings block. Bytes 0..2 are carried back as the device last reported them; byte 3 is the
// device number (1..255, not the wire form) the device is to take; byte 5 the temperature threshold.
struct SystemBlock {
  static constexpr size_t kLastPresetByte = 0;
  static constexpr size_t kDeviceNumberByte = 3;
  static constexpr size_t kThresholdByte = 5;

  uint8_t lastPreset = 0;  // byte 0: preset 1..8 last loaded on the device, 0 for none
  uint8_t echo1 = 0;       // byte 1: meaning is the device's own
  uint8_t echo2 = 0;       // byte 2: meaning is the device's own
  uint8_t threshold = 0;   // byte 5: temperature threshold index 0..30

  // From the data of a settings reply; missing bytes read as 0.
  static SystemBlock of(std::span<const uint8_t> data);
  BlockBytes bytes(uint8_t deviceNumber) const;
  friend bool operator==(const SystemBlock&, const SystemBlock&) = default;
};

// The device number a settings block carries (byte 3).
uint8_t deviceNumberOf(std::span<const uint8_t> data);

// The status block of a poll reply: the temperature sensor's raw reading (bytes 2 and 3, low byte
// first) and the attenuation in dB (byte 4).
struct DeviceStatus {
  uint16_t temperatureReading = 0;
  uint8_t attenuationDb = 0;

  static DeviceStatus of(std::span<const uint8_t> data);
  BlockBytes bytes() const;
  friend bool operator==(const DeviceStatus&, const DeviceStatus&) = default;
};

// The names reply: the names of stored groups 1..20, 20 bytes each as the device keeps them
// (NUL bytes included).
using PresetNameList = std::array<std::string, kNameCount>;
PresetNameList namesOf(std::span<const uint8_t> data);

// The eight preset slots the window offers are listed as "Usr0:" .. "Usr3:" (slots 1..4) and
// "Pre4:" .. "Pre7:" (slots 5..8), by list position 0..7.
inline constexpr int kOfferedPresets = 8;
std::string presetPrefix(int position);

}  // namespace audiodsp
