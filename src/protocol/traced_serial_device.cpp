/*
 * Wraps another serial backend and reports traffic to the sink before the call is passed on. Each
 * write with bytes and each successful read that returned bytes becomes one trace line, stamped
 * with the milliseconds since this wrapper was built.
 */
#include "protocol/traced_serial_device.h"

#include "protocol/trace.h"

namespace audiodsp {

TracedSerialDevice::TracedSerialDevice(SerialDevice& inner, Sink sink)
    : ForwardingSerialDevice(inner), sink_(std::move(sink)), origin_(std::chrono::steady_clock::now()) {}

uint64_t TracedSerialDevice::elapsedMs() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin_)
          .count());
}

std::error_code TracedSerialDevice::read(std::span<uint8_t> buffer, std::size_t& got) {
  const std::error_code error = inner().read(buffer, got);
  if (!error && got > 0) sink_(formatTraceLine(elapsedMs(), TraceDirection::Rx, buffer.first(got)));
  return error;
}

std::error_code TracedSerialDevice::write(std::span<const uint8_t> bytes) {
  // The write is traced before it reaches the inner device, so its line appears even when that
  // write then fails.
  if (!bytes.empty()) sink_(formatTraceLine(elapsedMs(), TraceDirection::Tx, bytes));
  return inner().write(bytes);
}

}  // namespace audiodsp
