#pragma once
// The device the program talks to: the device number the operator sees and types (1..255), and
// whether broadcast mode is on. Every frame's address byte comes from here: the number's wire
// address, or 0xFF in broadcast mode, where the number is still the one the window shows and the
// one an ID assignment gives.
#include <cstdint>

#include "protocol/frame_codec.h"

namespace audiodsp {

struct DeviceTarget {
  int number = 1;  // DisplayedDeviceId, 1..255
  bool broadcast = false;

  static DeviceTarget device(int number) { return DeviceTarget{number, false}; }

  // DeviceId: the address byte of every frame.
  uint8_t wire() const { return broadcast ? kBroadcastAddress : wireAddress(number).value_or(0); }
  friend bool operator==(const DeviceTarget&, const DeviceTarget&) = default;
};

}  // namespace audiodsp
