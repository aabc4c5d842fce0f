#pragma once
// The transmit scheduler and link supervision of the main form.
//
// Editors never write to the port themselves: they fill a slot's frame buffer and mark the
// slot. Three timers then move one slot at a time through the port: `sendTimer` (10 ms)
// takes the lowest marked slot and stops the poll, `Timer7` (200 ms later) writes it, and
// `Timer4` (300 ms later) lets polling and sending resume. While nothing is queued,
// `Timer1` polls every 500 ms and `intimer` disconnects after 2 s without a byte from the
// device. `chcon`, `chcon112` and `chcon188` time the connection handshake.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "link/serial_link.h"
#include "platform/event_loop.h"
#include "platform/timer.h"
#include "protocol/device_target.h"
#include "protocol/send_table.h"

namespace audiodsp {

// Why the chain gives a link up.
enum class LineLoss {
  Silent,               // the watchdog: no byte for 2 s after a poll
  NoFirstReply,         // the handshake's first reply did not come
  HandshakeIncomplete,  // the group image or the names did not come
};

class SendChain {
 public:
  // `target` addresses every frame; its owner may change it at any time, the chain reads it when it
  // builds a frame.
  SendChain(EventLoop& loop, SerialLink& link, SendTable& table, const DeviceTarget& target);
  SendChain(const SendChain&) = delete;
  SendChain& operator=(const SendChain&) = delete;

  // A time-out found the open link dead; its owner disconnects. Told only while the link is open.
  std::function<void(LineLoss)> onLineLost;
  // A queued slot has just been written (twice in broadcast mode).
  std::function<void()> onSlotWritten;

  // Polling and sending resume (the end of an exchange).
  void startPolling();
  // Polling, sending and the watchdog stop (the start of an exchange, a disconnect).
  void stopPolling();
  // The connect command has sent its group read: time the three steps of the handshake.
  void startHandshakeTimers();
  // The link is being given up: a slot taken but not yet written is dropped with `Timer7`, so it is
  // not written to whatever answers after the next connect.
  void dropTakenSlot();
  // Writes a frame at once, outside the queue: empty the transmit buffer, fill, write.
  void writeNow(std::span<const uint8_t> frame);

  // The slot taken by the send timer and not yet written, 0 when none.
  int chosenSlot() const { return chosenSlot_; }
  uint8_t deviceId() const { return target_.wire(); }
  SerialLink& link() { return link_; }
  SendTable& table() { return table_; }

  // Declared in the order of the timer map, so timers due at the same moment fire in the
  // order the form created them.
  Timer Timer1;     // keep-alive poll
  Timer intimer;    // watchdog
  Timer sendTimer;  // takes the next slot
  Timer Timer7;     // writes the taken slot
  Timer Timer4;     // pause after a write
  Timer chcon;      // handshake: first reply
  Timer chcon112;   // handshake: group image
  Timer chcon188;   // handshake: preset names

 private:
  void takeSlot();
  void writeSlot();
  void resume();
  void poll();
  void watchdog();
  void linkLost(LineLoss loss);
  std::vector<uint8_t> slotFrame(int slot) const;

  SerialLink& link_;
  SendTable& table_;
  const DeviceTarget& target_;
  int chosenSlot_ = 0;
};

}  // namespace audiodsp
