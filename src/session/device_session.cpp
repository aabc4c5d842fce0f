#include "session/device_session.h"

namespace audiodsp {

DeviceSession::DeviceSession(EventLoop& loop, SerialDevice& device, Dialogs& dialogs)
    : loop_(loop),
      link(loop, device),
      chain(loop, link, sendTable, target_, dialogs),
      dispatcher(chain, flags) {
  link.onDispatch = [this] { dispatcher.dispatch(); };
}

void DeviceSession::beginExchange(const ExchangeStart& start) {
  if (start.closePanel) shell_->closePanel();
  if (start.stop == Polling::All) {
    chain.stopPolling();
  } else if (start.stop == Polling::PollOnly) {
    chain.Timer1.stop();
    chain.intimer.stop();
  }
  if (start.progressBox) shell_->showProgressBox(kExchangeBoxPlace, 0);
  if (start.lock) shell_->setExchangeLock(true);
  if (start.settleMs > 0) waitProcessingMessages(start.settleMs);
  if (start.clearReceived) link.rxText().clear();
  if (start.clearTransmit) link.txBuffer().clear();
}

void DeviceSession::endExchange(const ExchangeEnd& end) {
  if (end.release) {
    shell_->hideProgressBox();
    shell_->setExchangeLock(false);
  }
  if (end.resume == Polling::All) {
    chain.startPolling();
  } else if (end.resume == Polling::PollOnly) {
    chain.Timer1.start();
  }
}

}  // namespace audiodsp
