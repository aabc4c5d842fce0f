#include "shell/exchange_steps.h"

namespace audiodsp {

void beginExchange(DeviceSession& session, WindowShell& shell, const ExchangeStart& start) {
  if (start.closePanel) shell.closePanel();
  session.beginExchange(start.stop);
  if (start.progressBox) shell.showProgressBox(kExchangeBoxPlace, 0);
  if (start.lock) shell.setExchangeLock(true);
  if (start.settleMs > 0) session.waitProcessingMessages(start.settleMs);
  if (start.clearReceived) session.clearReceived();
  if (start.clearTransmit) session.clearTransmit();
}

void endExchange(DeviceSession& session, WindowShell& shell, const ExchangeEnd& end) {
  if (end.release) {
    shell.hideProgressBox();
    shell.setExchangeLock(false);
  }
  session.endExchange(end.resume);
}

}  // namespace audiodsp
