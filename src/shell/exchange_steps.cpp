/*
 * Four entry points share two helpers. startSteps runs the optional start steps in a fixed order
 * and either opens an exchange in the session or only stops polling. release hides the progress
 * box and lifts the lock. The two end functions release the window first and then let the session
 * resume polling.
 */
#include "shell/exchange_steps.h"

#include <optional>

namespace audiodsp {
namespace {

void startSteps(DeviceSession& session, WindowShell& shell, std::optional<Exchange> begins,
                const ExchangeStart& start) {
  if (start.closePanel) shell.closePanel();
  // Only a begun exchange is told to the session's listeners; a continuation merely stops polling.
  if (begins) {
    session.beginExchange(*begins, start.stop);
  } else {
    session.stopPolling(start.stop);
  }
  if (start.progressBox) shell.showProgressBox(kExchangeBoxPlace, 0);
  if (start.lock) shell.setExchangeLock(true);
  // The wait comes before the clearing, so replies that arrive while waiting are emptied with the
  // rest.
  if (start.settleMs > 0) session.waitProcessingMessages(start.settleMs);
  if (start.clearReceived) session.clearReceived();
  if (start.clearTransmit) session.clearTransmit();
}

void release(WindowShell& shell, const ExchangeEnd& end) {
  if (end.release) {
    shell.hideProgressBox();
    shell.setExchangeLock(false);
  }
}

}  // namespace

void beginExchange(DeviceSession& session, WindowShell& shell, Exchange what, const ExchangeStart& start) {
  startSteps(session, shell, what, start);
}

void continueExchange(DeviceSession& session, WindowShell& shell, const ExchangeStart& start) {
  startSteps(session, shell, std::nullopt, start);
}

void releaseExchange(DeviceSession& session, WindowShell& shell, const ExchangeEnd& end) {
  release(shell, end);
  session.resumePolling(end.resume);
}

void endExchange(DeviceSession& session, WindowShell& shell, Exchange what, ExchangeEnding how,
                 const ExchangeEnd& end) {
  // The window is released before the session resumes polling and tells the end.
  release(shell, end);
  session.endExchange(what, how, end.resume);
}

}  // namespace audiodsp
