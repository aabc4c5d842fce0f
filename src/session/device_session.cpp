#include "session/device_session.h"

#include <utility>

#include "protocol/frame_codec.h"

namespace audiodsp {
namespace {

template <typename Flags>
auto& flagOf(Flags& flags, Awaited what) {
  switch (what) {
    case Awaited::SearchHits:
      return flags.searchRunning;
    case Awaited::IdChange:
      return flags.idChangePending;
    case Awaited::SaveAck:
      return flags.saveAckPending;
    case Awaited::BankSave:
      return flags.bankSaveMode;
    case Awaited::InitialData:
      return flags.initialDataPending;
    case Awaited::SingleSave:
      return flags.singleSaveMode;
    case Awaited::PresetLoad:
      break;
  }
  return flags.presetLoadPending;
}

}  // namespace

DeviceSession::DeviceSession(EventLoop& loop, SerialDevice& device)
    : loop_(loop), link(loop, device), chain(loop, link, sendTable, target_), dispatcher(chain, flags) {
  link.onDispatch = [this] { dispatcher.dispatch(); };
  link.onDropped = [this] {
    endAnyExchange(ExchangeEnding::LineLost);
    events.lineDropped();
  };
  chain.onLineLost = [this](LineLoss loss) {
    endAnyExchange(ExchangeEnding::LineLost);
    events.lineLost(loss);
  };
  chain.onSlotWritten = [this] { events.slotWritten(); };
  ReplyHandlers& h = dispatcher.handlers;
  h.status.add([this](uint16_t reading, uint8_t db) { events.status(reading, db); });
  h.applyImage.add([this](const std::string& text) { applyGroup(text); });
  // The names reply ends the handshake; later ones (after a bank load) change nothing here.
  h.presetNames.add([this](const std::string&) {
    if (state_ == ConnectionState::Handshake) setState(ConnectionState::Connected);
  });
}

std::optional<std::string> DeviceSession::portPath(int number) const {
  const PortMap& ports = link.portMap();
  const auto path = ports.find(number);
  if (path == ports.end()) return std::nullopt;
  return path->second;
}

bool DeviceSession::connect(int number) {
  link.setPortNumber(number);
  flags.presetLoadPending = false;
  flags.searchRunning = false;
  // A link still open is closed first, and the line gets a moment before the next open.
  if (link.portOpen()) {
    link.closePort();
    waitProcessingMessages(100);
  }
  sendTable.clearAll();
  // Polling starts when the handshake is done; a poll before that would empty the half-received group.
  chain.stopPolling();
  link.openPort();
  if (!link.portOpen()) {
    link.setPortNumber(0);
    return false;
  }
  link.startReader();
  if (target_.broadcast) {
    setState(ConnectionState::Broadcast);
    return true;
  }
  link.rxText().clear();
  link.txBuffer().clear();
  chain.writeNow(groupReadFrame(target_.wire(), 0));
  chain.startHandshakeTimers();
  setState(ConnectionState::Handshake);
  return true;
}

void DeviceSession::disconnect() {
  chain.stopPolling();
  // An edit taken for writing belongs to this link; dropped before the wait below, in which it would
  // still go out.
  chain.dropTakenSlot();
  // The handshake of this link is over; its time-outs must not fire for a later connection.
  chain.chcon.stop();
  chain.chcon112.stop();
  chain.chcon188.stop();
  endAnyExchange(ExchangeEnding::Cancelled);
  events.disconnecting();
  link.txBuffer().clear();
  link.setPortNumber(-1);
  waitProcessingMessages(50);
  link.closePort();
  setState(ConnectionState::Disconnected);
}

bool DeviceSession::openLine(int number) {
  link.setPortNumber(number);
  if (link.portOpen()) {
    link.closePort();
    waitProcessingMessages(100);
  }
  link.openPort();
  if (!link.portOpen()) return false;
  link.startReader();
  return true;
}

void DeviceSession::probe(uint8_t address) {
  link.rxText().clear();
  link.txBuffer() = pollFrame(address);
  link.writePort();
}

void DeviceSession::beginExchange(Exchange what, Polling stop) {
  endAnyExchange(ExchangeEnding::Cancelled);
  exchange_ = what;
  events.exchangeBegun(what);
  stopPolling(stop);
}

void DeviceSession::endExchange(Exchange what, ExchangeEnding how, Polling resume) {
  resumePolling(resume);
  if (exchange_ == what) endAnyExchange(how);
}

void DeviceSession::endAnyExchange(ExchangeEnding how) {
  // Cleared before the listeners hear of it: one of them may begin the next exchange.
  if (const std::optional<Exchange> ended = std::exchange(exchange_, std::nullopt))
    events.exchangeEnded(*ended, how);
}

void DeviceSession::stopPolling(Polling stop) {
  if (stop == Polling::All) {
    chain.stopPolling();
  } else if (stop == Polling::PollOnly) {
    chain.Timer1.stop();
    chain.intimer.stop();
  }
}

void DeviceSession::resumePolling(Polling resume) {
  if (resume == Polling::All) {
    chain.startPolling();
  } else if (resume == Polling::PollOnly) {
    chain.Timer1.start();
  }
}

void DeviceSession::setAwaiting(Awaited what, bool on) {
  flagOf(flags, what) = on;
}

bool DeviceSession::awaiting(Awaited what) const {
  return flagOf(flags, what);
}

void DeviceSession::applyGroup(const std::string& text) {
  events.groupApplied(text);
  sendTable.clearAll();
  link.rxText().clear();
}

bool DeviceSession::handshakeRunning() const {
  return chain.chcon.enabled() || chain.chcon112.enabled() || chain.chcon188.enabled();
}

void DeviceSession::setState(ConnectionState state) {
  if (state_ == state) return;
  state_ = state;
  events.connection(state);
}

}  // namespace audiodsp
