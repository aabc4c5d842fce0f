#pragma once
// A serial backend that prints every write (TX) and every read (RX) as a trace line with the time since
// the program started, then passes the call on to the real backend.
#include <chrono>
#include <functional>

#include "link/forwarding_serial_device.h"

namespace audiodsp {

class TracedSerialDevice final : public ForwardingSerialDevice {
 public:
  using Sink = std::function<void(const std::string& line)>;
  TracedSerialDevice(SerialDevice& inner, Sink sink);

  std::error_code read(std::span<uint8_t> buffer, std::size_t& got) override;
  std::error_code write(std::span<const uint8_t> bytes) override;

 private:
  uint64_t elapsedMs() const;

  Sink sink_;
  const std::chrono::steady_clock::time_point origin_;
};

}  // namespace audiodsp
