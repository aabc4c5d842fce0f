#pragma once
// A backend that passes every call on to another one. Wrappers (the trace, the choice between the
// termios and the network backend, fault injection, measurements) derive from it and override only the
// calls they change, so a call added to SerialDevice reaches the real line through all of them.
#include "link/serial_device.h"

namespace audiodsp {

class ForwardingSerialDevice : public SerialDevice {
 public:
  explicit ForwardingSerialDevice(SerialDevice& inner) : inner_(&inner) {}
  ForwardingSerialDevice(const ForwardingSerialDevice&) = delete;
  ForwardingSerialDevice& operator=(const ForwardingSerialDevice&) = delete;

  std::error_code open(const std::string& path) override { return inner_->open(path); }
  bool isOpen() const override { return inner_->isOpen(); }
  bool startReader(NotifyGate& gate, std::function<void()> notify) override {
    return inner_->startReader(gate, std::move(notify));
  }
  void stopReader() override { inner_->stopReader(); }
  std::error_code waiting(std::size_t& count) override { return inner_->waiting(count); }
  std::error_code read(std::span<uint8_t> buffer, std::size_t& got) override {
    return inner_->read(buffer, got);
  }
  std::error_code write(std::span<const uint8_t> bytes) override { return inner_->write(bytes); }
  void discardInput() override { inner_->discardInput(); }
  void discardAll() override { inner_->discardAll(); }
  void raiseDtr() override { inner_->raiseDtr(); }
  void close() override { inner_->close(); }
  bool dropped() const override { return inner_->dropped(); }

 protected:
  SerialDevice& inner() const { return *inner_; }
  // For a wrapper that chooses its backend per line.
  void forwardTo(SerialDevice& inner) { inner_ = &inner; }

 private:
  SerialDevice* inner_;
};

}  // namespace audiodsp
