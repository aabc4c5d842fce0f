#pragma once
// A line shared through audiodspd: the daemon's unix stream socket for that line, which speaks the
// device protocol as the serial line does. The daemon owns the real line, so there is nothing to set
// up here; a write returns once the socket has taken the bytes. The reader thread sleeps in poll() on
// the socket and a wake-up eventfd, as the termios driver's does.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "link/serial_device.h"

namespace audiodsp {

// True when `path` names a unix socket (a line a daemon serves).
bool isSocketPath(const std::string& path);

class UnixSocketSerialDevice : public SerialDevice {
 public:
  // A write the daemon does not take for this long fails instead of freezing the caller.
  static constexpr int kWriteStallMs = 5000;

  UnixSocketSerialDevice() = default;
  ~UnixSocketSerialDevice() override;
  UnixSocketSerialDevice(const UnixSocketSerialDevice&) = delete;
  UnixSocketSerialDevice& operator=(const UnixSocketSerialDevice&) = delete;

  std::error_code open(const std::string& path) override;
  bool isOpen() const override { return fd_ >= 0; }
  bool startReader(NotifyGate& gate, std::function<void()> notify) override;
  void stopReader() override;
  std::error_code waiting(std::size_t& count) override;
  std::error_code read(std::span<uint8_t> buffer, std::size_t& got) override;
  std::error_code write(std::span<const uint8_t> bytes) override;
  void discardInput() override;
  void discardAll() override { discardInput(); }
  void raiseDtr() override {}
  void close() override;
  // The daemon closed the connection: it lost the line, or let this client go.
  bool dropped() const override { return dropped_.load(); }

 private:
  void readerLoop(std::stop_token stop, NotifyGate& gate, const std::function<void()>& notify);

  int fd_ = -1;
  int wakeFd_ = -1;
  std::jthread reader_;
  std::atomic<bool> dropped_{false};
};

}  // namespace audiodsp
