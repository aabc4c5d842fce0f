#pragma once
// The line the operator names: a device file opens with the termios driver, an rfc2217:// or
// socket:// URL with the network backend, the socket of a line audiodspd shares as a client of the
// daemon. Everything else goes to whichever was opened last.
#include "link/forwarding_serial_device.h"
#include "link/network_serial_device.h"
#include "link/posix_serial_device.h"
#include "link/unix_socket_serial_device.h"

namespace audiodsp {

class AnySerialDevice final : public ForwardingSerialDevice {
 public:
  AnySerialDevice() : ForwardingSerialDevice(posix_) {}

  std::error_code open(const std::string& path) override {
    inner().close();
    if (looksLikeNetworkLine(path))
      forwardTo(network_);
    else if (isSocketPath(path))
      forwardTo(shared_);
    else
      forwardTo(posix_);
    return inner().open(path);
  }

 private:
  PosixSerialDevice posix_;
  NetworkSerialDevice network_;
  UnixSocketSerialDevice shared_;
};

}  // namespace audiodsp
