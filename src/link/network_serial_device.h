#pragma once
// Serial lines reached over the network through a serial server (ser2net, an Ethernet serial
// server in the rack), named by URL:
//   rfc2217://host:port  telnet with the com-port option; the server's port is set to 9600 8N1
//                        and its answers are checked
//   socket://host:port   raw TCP to a port the server has already set up
// The connection runs on libgensio, whose own thread receives into a buffer here; the reader
// posts a notification when bytes are waiting and the gate is open, so nothing spins.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "link/network_address.h"
#include "link/serial_device.h"

namespace audiodsp {

class NetworkSerialDevice : public SerialDevice {
 public:
  // Opening (name lookup, connection and the line settings) gives up after this long.
  static constexpr int kOpenLimitMs = 3000;
  // A write the server does not take for this long fails instead of freezing the caller.
  static constexpr int kWriteStallMs = 5000;
  // Received bytes held for the reader; beyond this the connection is not read until they are.
  static constexpr std::size_t kInputLimit = 64 * 1024;

  NetworkSerialDevice();
  ~NetworkSerialDevice() override;
  NetworkSerialDevice(const NetworkSerialDevice&) = delete;
  NetworkSerialDevice& operator=(const NetworkSerialDevice&) = delete;

  std::error_code open(const std::string& url) override;
  bool isOpen() const override;
  bool startReader(NotifyGate& gate, std::function<void()> notify) override;
  void stopReader() override;
  std::error_code waiting(std::size_t& count) override;
  std::error_code read(std::span<uint8_t> buffer, std::size_t& got) override;
  // Returns once the server's connection has taken every byte.
  std::error_code write(std::span<const uint8_t> bytes) override;
  void discardInput() override;
  void discardAll() override;
  void raiseDtr() override;
  // Returns at once: the connection is shut down on the library's thread.
  void close() override;
  bool dropped() const override;

  // How many times the library has called back for this device (data, write room, a drop) since it
  // was made. A quiet connection leaves it still, so a count that climbs while nothing is sent is
  // a connection that spins.
  uint64_t callbacks() const;

  // The connection's insides, shared with the library's callbacks.
  struct Connection;

 private:
  // What outlives a connection: a drop is still known after the link has closed the line.
  struct Counters {
    std::atomic<uint64_t> callbacks{0};
    std::atomic<bool> dropped{false};
  };
  Connection* conn_ = nullptr;  // owned until handed to the library's thread for shutting down
  std::shared_ptr<Counters> state_;
};

}  // namespace audiodsp

