#pragma once
// The line the operator names: a device file opens with the termios driver, an rfc2217:// or
// socket:// URL with the network backend. Everything else goes to whichever was opened last.
#include "link/network_serial_device.h"
#include "link/posix_serial_device.h"

namespace audiodsp {

class AnySerialDevice final : public SerialDevice {
 public:
  std::error_code open(const std::string& path) override {
    current_->close();
    current_ = looksLikeNetworkLine(path) ? static_cast<SerialDevice*>(&network_) : &posix_;
    return current_->open(path);
  }
  bool isOpen() const override { return current_->isOpen(); }
  bool startReader(NotifyGate& gate, std::function<void()> notify) override {
    return current_->startReader(gate, std::move(notify));
  }
  void stopReader() override { current_->stopReader(); }
  std::error_code waiting(std::size_t& count) override { return current_->waiting(count); }
  std::error_code read(std::span<uint8_t> buffer, std::size_t& got) override { return current_->read(buffer, got); }
  std::error_code write(std::span<const uint8_t> bytes) override { return current_->write(bytes); }
  void discardInput() override { current_->discardInput(); }
  void discardAll() override { current_->discardAll(); }
  void raiseDtr() override { current_->raiseDtr(); }
  void close() override { current_->close(); }
  bool dropped() const override { return current_->dropped(); }

 private:
  PosixSerialDevice posix_;
  NetworkSerialDevice network_;
  SerialDevice* current_ = &posix_;
};

}  // namespace audiodsp
