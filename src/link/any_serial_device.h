#pragma once
// The line the operator names: a device file opens with the termios driver, an rfc2217:// or
// socket:// URL with the network backend, the socket of a line audiodspd shares as a client of the
// daemon, and so does a device path or URL that a running daemon holds, unless told to open it
// directly. Everything else goes to whichever was opened last.
#include <string>
#include <vector>

#include "link/forwarding_serial_device.h"
#include "link/network_serial_device.h"
#include "link/posix_serial_device.h"
#include "link/unix_socket_serial_device.h"

namespace audiodsp {

// Where the daemons that may hold a line are found, and whether to go through them.
struct LineRouting {
  std::vector<std::string> daemonDirs;  // the folders of their lines.json; none: no daemon is asked
  bool direct = false;                  // open a line a daemon holds ourselves (which then fails as busy)
};

class AnySerialDevice final : public ForwardingSerialDevice {
 public:
  AnySerialDevice() : ForwardingSerialDevice(posix_) {}
  // A device path or URL that a running daemon holds is opened through its socket, unless direct.
  explicit AnySerialDevice(LineRouting routing)
      : ForwardingSerialDevice(posix_), routing_(std::move(routing)) {}

  std::error_code open(const std::string& path) override;

  // The daemon's socket the last open went through; empty when it opened the line itself.
  const std::string& sharedThrough() const { return sharedThrough_; }

 private:
  PosixSerialDevice posix_;
  NetworkSerialDevice network_;
  UnixSocketSerialDevice shared_;
  LineRouting routing_;
  std::string sharedThrough_;
};

}  // namespace audiodsp
