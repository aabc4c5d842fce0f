#pragma once
// One device line as the window (and anything else without a window) uses it: the link, the send
// table with its timer chain, the reply dispatcher with the flags the exchanges set for it, and the
// target device. What happens on the line is told to any number of listeners (events), and what the
// parts of a program do with the line goes through the named operations below.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "link/serial_device.h"
#include "link/serial_link.h"
#include "model/param_change.h"
#include "platform/event_loop.h"
#include "protocol/device_target.h"
#include "protocol/send_table.h"
#include "session/listeners.h"
#include "session/reply_dispatcher.h"
#include "session/send_chain.h"

namespace audiodsp {

// Which of the chain's timers an exchange stops at its start or starts again at its end.
enum class Polling {
  Keep,      // leave them as they are
  PollOnly,  // the poll (Timer1) and, on stopping, the watchdog (intimer)
  All,       // the poll, the send timer and, on stopping, the watchdog
};

enum class ConnectionState {
  Disconnected,
  Handshake,  // open, the current group and the names not yet in
  Connected,  // the handshake is done; polling keeps the link alive
  Broadcast,  // open to every device at once: no handshake, no answers
};

// What an exchange waits for; each has the flag the dispatcher consults.
enum class Awaited {
  SearchHits,   // device search: record the addresses that answer polls
  IdChange,     // ID assignment: the system acknowledgement
  SaveAck,      // preset "Save": the write acknowledgement
  BankSave,     // save all groups: the stored groups
  InitialData,  // initial data from a device: its group
  SingleSave,   // save one group: the current group
  PresetLoad,   // preset "Load": the recalled group
};

// The window's exchanges with the device: each is begun and ended once, however many steps it takes.
enum class Exchange {
  PresetRecall,  // preset "Load"
  PresetStore,   // preset "Save"
  SaveGroup,     // the current group to a PC file
  SaveBank,      // the stored groups to a PC file
  LoadGroup,     // a PC file into the current group
  LoadBank,      // a PC file into the stored groups
  InitialData,   // one group to every device on the line, from a device or a file
  Search,        // the devices on the ports
  IdAssignment,  // a new number for the target device
};

enum class ExchangeEnding {
  Done,
  TimedOut,   // the device did not answer in time
  Cancelled,  // the operator gave it up, or the link was given up or another exchange began
  Failed,     // the file could not be read or is no group or bank
  LineLost,   // the line went away under it
};

struct SessionEvents {
  Listeners<ConnectionState> connection;
  // A poll's status block: the raw temperature reading and the attenuation in dB.
  Listeners<uint16_t, uint8_t> status;
  // A group (the hex text of its frame) became the current one: from the device, a file or another
  // device. The session's own part (dropping queued frames and received text) follows the listeners.
  Listeners<const std::string&> groupApplied;
  // Every parameter that changed in the group or the settings, once, with where the change came from.
  // Told by whoever holds the parameters (the window's frames).
  Listeners<const ParamChange&> paramChanged;
  // One begun and one ended for every exchange, however many steps it takes.
  Listeners<Exchange> exchangeBegun;
  Listeners<Exchange, ExchangeEnding> exchangeEnded;
  // A time-out found the open link dead. The session leaves the line open: whoever owns the
  // connection decides how to give it up (disconnect).
  Listeners<LineLoss> lineLost;
  // The far end ended the line (a serial server closed the connection).
  Listeners<> lineDropped;
  // The link is being given up: each part ends the exchange it has under way, so that none of its
  // time-outs or steps fires into a later connection.
  Listeners<> disconnecting;
  // A queued frame has gone out.
  Listeners<> slotWritten;
};

class DeviceSession {
 public:
  DeviceSession(EventLoop& loop, SerialDevice& device);
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  SessionEvents events;
  // The owners of the device's replies subscribe here.
  ReplyHandlers& replies() { return dispatcher.handlers; }

  // The device every frame goes to.
  const DeviceTarget& target() const { return target_; }
  void setTarget(DeviceTarget target) { target_ = target; }

  // ---- the line
  ConnectionState state() const { return state_; }
  bool portOpen() const { return link.portOpen(); }
  // PortNumber: 0 when no port is chosen, -1 after a disconnect.
  int portNumber() const { return link.portNumber(); }
  // The device path a port number stands for, as the port list tells it.
  void setPortPath(int number, const std::string& path) { link.portMap()[number] = path; }
  std::optional<std::string> portPath(int number) const;
  // Paths served by another backend than the default one (the simulated demo line).
  void routePath(const std::string& path, SerialDevice& device) { link.routePath(path, device); }
  // Why the last open failed.
  std::error_code openError() const { return link.openError(); }
  // Open, but ended by the far end: for the operator the same as an adapter pulled out.
  bool lineDropped() const { return link.lineDropped(); }

  // Opens port `number` and, unless the target is the broadcast address, starts the handshake (the
  // group read, timed by chcon, chcon112 and chcon188). False when the port did not open; the port
  // number is then 0.
  bool connect(int number);
  // Gives the link up: the chain stops, the taken slot and the handshake are dropped, the parts end
  // their exchanges, and the port closes after a 50 ms wait.
  void disconnect();
  // Opens port `number` only, for probing; a link still open is closed first.
  bool openLine(int number);
  bool readerRunning() const { return link.readerRunning(); }
  // Open and working: not lost to a read or write error.
  bool lineUp() const { return link.lineUp(); }
  // The poll of `address`, written at once on a clean receive text.
  void probe(uint8_t address);
  // Closes the port without the steps of a disconnect (after a search, at the program's end).
  void closePort() { link.closePort(); }
  // The port number after a search or disconnect: none.
  void forgetPort() { link.setPortNumber(-1); }

  // ---- exchanges
  // The message-processing wait.
  void waitProcessingMessages(uint32_t ms) { loop_.wait(ms); }
  // Exchange `what` begins (an exchange still under way ends as cancelled first), then polling stops.
  void beginExchange(Exchange what, Polling stop = Polling::Keep);
  // Polling resumes, then exchange `what` ends, when it is the one under way: a late reply to an
  // exchange that has ended, or that another one has replaced, tells nothing.
  void endExchange(Exchange what, ExchangeEnding how, Polling resume = Polling::Keep);
  // A step of the exchange under way, which neither begins nor ends it.
  void stopPolling(Polling stop);
  void resumePolling(Polling resume = Polling::All);
  void setAwaiting(Awaited what, bool on);
  bool awaiting(Awaited what) const;
  void clearReceived() { link.rxText().clear(); }
  void clearTransmit() { link.txBuffer().clear(); }
  // Writes a frame at once, outside the queue.
  void sendNow(std::span<const uint8_t> frame) { chain.writeNow(frame); }
  void markSlot(int slot) { sendTable.mark(slot); }
  void clearPending() { sendTable.clearAll(); }
  // Sending resumes; polling follows after the first queued frame.
  void startSending() { chain.sendTimer.start(); }
  // ApplyImage: a group becomes the current one (groupApplied), frames queued before it are void and
  // received text goes with it.
  void applyGroup(const std::string& text);

  // ---- the chain's state, as the window and the tests see it
  bool polling() const { return chain.Timer1.enabled(); }
  bool sending() const { return chain.sendTimer.enabled(); }
  bool writePending() const { return chain.Timer7.enabled(); }
  bool handshakeRunning() const;
  // The slot taken by the send timer and not yet written, 0 when none.
  int takenSlot() const { return chain.chosenSlot(); }

  // For the frame builders, which fill a slot's buffer and mark it, and drop a partly received reply
  // before the settings block goes out.
  SendTable& frameQueue() { return sendTable; }
  std::string& receivedText() { return link.rxText(); }

 private:
  void setState(ConnectionState state);
  void endAnyExchange(ExchangeEnding how);

  EventLoop& loop_;
  DeviceTarget target_;
  ConnectionState state_ = ConnectionState::Disconnected;
  std::optional<Exchange> exchange_;  // the exchange under way
  // Declared in this order on purpose: the chain's timers are created here, and timers that fall
  // due together fire in the order they were created.
  SerialLink link;
  SendTable sendTable;
  SendChain chain;
  ExchangeFlags flags;
  ReplyDispatcher dispatcher;
};

}  // namespace audiodsp
