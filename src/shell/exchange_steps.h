#pragma once
// The steps of the window's device exchanges (presets, PC files, initial data, search): each begins and
// ends through these, so each takes the same steps in the same order, the window's (panel, progress box,
// lock) woven between the session's (polling, waiting, clearing). An exchange that takes several rounds
// (a bank load writes group after group) repeats the steps between its begin and its end; the session
// tells its listeners of the begin and the end only.
#include <cstdint>

#include "session/device_session.h"
#include "shell/window_shell.h"

namespace audiodsp {

// The steps an exchange takes before its first request, all optional, always in this order.
struct ExchangeStart {
  bool closePanel = false;       // 1. the open editor panel closes
  Polling stop = Polling::Keep;  // 2. polling (and sending) stop; a begin is told just before
  bool progressBox = false;      // 3. the progress box shows at 0 %
  bool lock = false;             // 4. the window is locked (ExchangeLock)
  uint32_t settleMs = 0;         // 5. replies under way arrive, events are handled meanwhile
  bool clearReceived = false;    // 6. RxText is emptied
  bool clearTransmit = false;    // 7. the transmit buffer is emptied
};

// The steps after an exchange's last reply or time-out, in this order.
struct ExchangeEnd {
  bool release = true;             // 1. the progress box goes and the lock lifts
  Polling resume = Polling::Keep;  // 2. polling (and sending) start again; an end is told just after
};

void beginExchange(DeviceSession& session, WindowShell& shell, Exchange what, const ExchangeStart& start);
// The start steps again, within the exchange under way.
void continueExchange(DeviceSession& session, WindowShell& shell, const ExchangeStart& start);
// The end steps, while the exchange goes on (its reply is still to come, or a save dialog follows).
void releaseExchange(DeviceSession& session, WindowShell& shell, const ExchangeEnd& end = {});
void endExchange(DeviceSession& session, WindowShell& shell, Exchange what, ExchangeEnding how,
                 const ExchangeEnd& end = {});

}  // namespace audiodsp
