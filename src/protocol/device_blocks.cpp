/*
 * Turns the 8-byte settings and status blocks and the 400-byte names reply into fields and back,
 * and builds the slot prefixes. Every read goes through byteAt, so short data reads as zeros and
 * never runs past its end. The device number (settings byte 3) is not kept in SystemBlock: bytes()
 * takes it as an argument and deviceNumberOf reads it on its own.
 */
#include "protocol/device_blocks.h"

#include <algorithm>

namespace audiodsp {
namespace {

uint8_t byteAt(std::span<const uint8_t> data, size_t i) {
  return i < data.size() ? data[i] : 0;
}

constexpr size_t kReadingLowByte = 2, kReadingHighByte = 3, kAttenuationByte = 4;
// Slots 1..4 hold the user's groups, 5..8 the device's own presets.
constexpr int kUserPresets = 4;

}  // namespace

SystemBlock SystemBlock::of(std::span<const uint8_t> data) {
  // Byte 4 and any bytes after byte 5 are not kept, so bytes() writes them back as 0.
  return {byteAt(data, kLastPresetByte), byteAt(data, 1), byteAt(data, 2), byteAt(data, kThresholdByte)};
}

BlockBytes SystemBlock::bytes(uint8_t deviceNumber) const {
  BlockBytes b{};
  b[kLastPresetByte] = lastPreset;
  b[1] = echo1;
  b[2] = echo2;
  b[kDeviceNumberByte] = deviceNumber;
  b[kThresholdByte] = threshold;
  return b;
}

uint8_t deviceNumberOf(std::span<const uint8_t> data) {
  return byteAt(data, SystemBlock::kDeviceNumberByte);
}

DeviceStatus DeviceStatus::of(std::span<const uint8_t> data) {
  // Reading = byte 2 | byte 3 << 8; e.g. 0x34 and 0x12 give 0x1234.
  return {static_cast<uint16_t>(byteAt(data, kReadingLowByte) | byteAt(data, kReadingHighByte) << 8),
          byteAt(data, kAttenuationByte)};
}

BlockBytes DeviceStatus::bytes() const {
  BlockBytes b{};
  b[kReadingLowByte] = static_cast<uint8_t>(temperatureReading & 0xFF);
  b[kReadingHighByte] = static_cast<uint8_t>(temperatureReading >> 8);
  b[kAttenuationByte] = attenuationDb;
  return b;
}

// Name k holds data bytes 20k .. 20k+19; e.g. name 2 holds bytes 40..59. Bytes missing from short
// data become NUL.
PresetNameList namesOf(std::span<const uint8_t> data) {
  PresetNameList names;
  for (size_t k = 0; k < kNameCount; ++k) {
    names[k].assign(kStoreNameSize, '\0');
    for (size_t j = 0; j < kStoreNameSize; ++j)
      names[k][j] = static_cast<char>(byteAt(data, k * kStoreNameSize + j));
  }
  return names;
}

std::string presetPrefix(int position) {
  // The number is the list position, not the slot: position 3 gives "Usr3:" and position 4 gives
  // "Pre4:".
  return (position < kUserPresets ? "Usr" : "Pre") + std::to_string(position) + ":";
}

}  // namespace audiodsp
