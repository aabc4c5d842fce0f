#pragma once
// The line the operator names: a device file opens with the termios driver, an rfc2217:// or
// socket:// URL with the network backend. Everything else goes to whichever was opened last.
#include "link/forwarding_serial_device.h"
#include "link/network_serial_device.h"
#include "link/posix_serial_device.h"

namespace audiodsp {

class AnySerialDevice final : public ForwardingSerialDevice {
 public:
  AnySerialDevice() : ForwardingSerialDevice(posix_) {}

  std::error_code open(const std::string& path) override {
    inner().close();
    forwardTo(looksLikeNetworkLine(path) ? static_cast<SerialDevice&>(network_) : posix_);
    return inner().open(path);
  }

 private:
  PosixSerialDevice posix_;
  NetworkSerialDevice network_;
};

}  // namespace audiodsp
