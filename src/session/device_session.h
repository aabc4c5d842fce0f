#pragma once
// The window's side of the wire: the link, the send table with its timer chain, the reply dispatcher
// with the flags the exchanges set for it, and the target device. The exchanges of the window start
// and end through beginExchange and endExchange, so each takes the same steps in the same order.
#include <cstdint>
#include <functional>
#include <vector>

#include "link/serial_device.h"
#include "link/serial_link.h"
#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "protocol/device_target.h"
#include "protocol/send_table.h"
#include "session/reply_dispatcher.h"
#include "session/send_chain.h"
#include "session/window_shell.h"

namespace audiodsp {

// Which of the chain's timers an exchange stops at its start or starts again at its end.
enum class Polling {
  Keep,      // leave them as they are
  PollOnly,  // the poll (Timer1) and, on stopping, the watchdog (intimer)
  All,       // the poll, the send timer and, on stopping, the watchdog
};

// The steps an exchange takes before its first request, all optional, always in this order.
struct ExchangeStart {
  bool closePanel = false;       // 1. the open editor panel closes
  Polling stop = Polling::Keep;  // 2. polling (and sending) stop
  bool progressBox = false;      // 3. the progress box shows at 0 %
  bool lock = false;             // 4. the window is locked (ExchangeLock)
  uint32_t settleMs = 0;         // 5. replies under way arrive, events are handled meanwhile
  bool clearReceived = false;    // 6. RxText is emptied
  bool clearTransmit = false;    // 7. the transmit buffer is emptied
};

// The steps after an exchange's last reply or time-out, in this order.
struct ExchangeEnd {
  bool release = true;             // 1. the progress box goes and the lock lifts
  Polling resume = Polling::Keep;  // 2. polling (and sending) start again
};

class DeviceSession {
 public:
  DeviceSession(EventLoop& loop, SerialDevice& device, Dialogs& dialogs);
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // The window it reports to; set once the window exists.
  void setShell(WindowShell& shell) { shell_ = &shell; }

  // The device every frame goes to.
  const DeviceTarget& target() const { return target_; }
  void setTarget(DeviceTarget target) { target_ = target; }

  bool portOpen() const { return link.portOpen(); }
  // The message-processing wait.
  void waitProcessingMessages(uint32_t ms) { loop_.wait(ms); }

  void beginExchange(const ExchangeStart& start);
  void endExchange(const ExchangeEnd& end = {});

  // Run when the link is given up: each part ends the exchange it has under way, so that none of its
  // time-outs or steps fires into a later connection.
  std::vector<std::function<void()>> endExchangesOnDisconnect;

 private:
  EventLoop& loop_;
  DeviceTarget target_;
  WindowShell* shell_ = nullptr;

 public:
  // Declared in this order on purpose: the chain's timers are created here, and timers that fall
  // due together fire in the order they were created.
  SerialLink link;
  SendTable sendTable;
  SendChain chain;
  ExchangeFlags flags;
  ReplyDispatcher dispatcher;
};

}  // namespace audiodsp
