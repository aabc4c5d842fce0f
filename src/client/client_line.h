#pragma once
// The client's end of a serial line: writes frames and collects what comes back, on a loop that runs in
// real time (audiodspctl) or on the virtual clock (tests). One request is under way at a time, so what
// arrives is simply gathered until the caller has a whole reply or gives up.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "link/notify_gate.h"
#include "link/serial_device.h"
#include "platform/scheduled_loop.h"

namespace audiodsp {

class ClientLine {
 public:
  ClientLine(ScheduledLoop& loop, SerialDevice& device);
  ~ClientLine();
  ClientLine(const ClientLine&) = delete;
  ClientLine& operator=(const ClientLine&) = delete;

  std::error_code open(const std::string& path);
  // Closes the line once what was written has left it.
  void close();
  bool isOpen() const { return device_.isOpen(); }

  // Writes the bytes; returns once they are out. What was received before is dropped first, so a reply
  // is never mistaken for the answer to a later request.
  std::error_code send(std::span<const uint8_t> bytes);
  // Handles the line until whole(received()) holds, the line is dropped, or ms pass; true when it
  // held.
  bool waitFor(const std::function<bool(std::span<const uint8_t>)>& whole, uint32_t ms);
  // The far end ended the line (a serial server closed the connection): nothing more will come.
  bool dropped() const { return device_.dropped(); }
  const std::vector<uint8_t>& received() const { return rx_; }
  // Takes in what has arrived by now, without waiting.
  void catchUp() { loop_.processEvents(); }
  // Lets time pass while still taking in what arrives (the spacing of writes).
  void pause(uint32_t ms) { loop_.wait(ms); }
  uint64_t nowMs() const { return loop_.micros() / 1000; }
  // How long until what we wrote has left on the line at 9600 baud. A serial port's write returns once
  // the bytes are out; a pseudo-terminal or a network line takes them at once and they still need
  // their time on the wire behind it, which a reply then waits for.
  uint32_t msUntilSent() const;

 private:
  void readWaiting();

  ScheduledLoop& loop_;
  SerialDevice& device_;
  NotifyGate gate_;
  std::vector<uint8_t> rx_;
  uint64_t sentByMicros_ = 0;  // when the last byte written will have left
  // Posted reads of a line that has been closed since find it gone.
  std::shared_ptr<int> session_;
};

}  // namespace audiodsp
