#pragma once
// The steps of the window's device exchanges (presets, PC files, initial data, search): each starts and
// ends through beginExchange and endExchange, so each takes the same steps in the same order, the
// window's (panel, progress box, lock) woven between the session's (polling, waiting, clearing).
#include <cstdint>

#include "session/device_session.h"
#include "shell/window_shell.h"

namespace audiodsp {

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

void beginExchange(DeviceSession& session, WindowShell& shell, const ExchangeStart& start);
void endExchange(DeviceSession& session, WindowShell& shell, const ExchangeEnd& end = {});

}  // namespace audiodsp
