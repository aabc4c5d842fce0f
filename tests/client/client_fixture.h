#pragma once
// A client on the simulated line, on the virtual clock, with every frame of both sides recorded.
#include <gtest/gtest.h>

#include <vector>

#include "client/client_line.h"
#include "client/device_client.h"
#include "platform/virtual_loop.h"
#include "sim/sim_serial_device.h"
#include "sim/virtual_line.h"
#include "support/sim_devices.h"

namespace audiodsp::testing {

// A group whose every byte says where it came from.
inline SimGroup markedGroup(uint8_t mark) {
  SimGroup g{};
  for (size_t i = 0; i < g.size(); ++i) g[i] = static_cast<uint8_t>(mark + i);
  return g;
}

class ClientFixture {
 public:
  explicit ClientFixture(SimConfig config = {}, ClientOptions options = {})
      : line(std::move(config)), client(clientLine, options) {
    device.onWire = [this](const WireEvent& e) { (e.fromHost ? sent : replies).push_back(e); };
    EXPECT_FALSE(clientLine.open("sim"));
  }

  VirtualLoop loop;
  VirtualLine line;
  SimSerialDevice device{loop, line};
  ClientLine clientLine{loop, device};
  DeviceClient client;
  std::vector<WireEvent> sent;
  std::vector<WireEvent> replies;
};

}  // namespace audiodsp::testing
