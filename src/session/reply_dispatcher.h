#pragma once
// Recognises the device's replies at the start of RxText and hands each to its owner.
//
// Replies arrive in pieces of whatever size the driver delivers; after every delivery the
// dispatcher looks at the start of the text only, by the header fields and lengths of the
// replies, removes what it used and leaves the rest for the next delivery. What a reply means
// to an exchange in progress is told by the flags the exchange set before it sent its request.
// A reply whose check byte or end byte is wrong is removed all the same, but nobody is handed
// it and no flag or timer notices it: for the exchange that waits it never came, so its own
// time-out follows rather than damaged values reaching the editor and, later, the device.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/request_table.h"
#include "session/listeners.h"
#include "session/send_chain.h"

namespace audiodsp {

// What the running exchanges are waiting for. Each exchange sets its flag before it sends
// and the dispatcher clears it when the awaited reply comes (the search flag excepted,
// which lasts as long as the search).
struct ExchangeFlags {
  bool searchRunning = false;       // device search: record the addresses that answer polls
  bool idChangePending = false;     // ID assignment: awaiting the system acknowledgement
  bool saveAckPending = false;      // preset "Save": awaiting the write acknowledgement
  bool bankSaveMode = false;        // save all groups: collecting stored-group replies
  bool initialDataPending = false;  // initial data from a device: awaiting its group
  bool singleSaveMode = false;      // save one group: awaiting the current group
  bool presetLoadPending = false;   // preset "Load": awaiting the recalled group
  friend bool operator==(const ExchangeFlags&, const ExchangeFlags&) = default;
};

// The owners of the replies; each reply may have any number of them. A reply nobody listens to is
// still consumed: the dispatcher does its own part (removing text, timers, flags).
struct ReplyHandlers {
  // SystemBlock bytes 0, 1, 2 and the temperature threshold (byte 5) as the device reported
  // them: store them and select the threshold item of RzComboBox9.
  Listeners<uint8_t, uint8_t, uint8_t, uint8_t> systemBlock;
  // A poll was answered while a search runs: mark SearchHits[PortNumber][ProbedAddress].
  Listeners<> searchHit;
  // The status block of a poll reply: the raw temperature reading (bytes 2, 3) and the attenuation in
  // dB (byte 4); the window shows them beside "Temp:" and "Attenuation dB :".
  Listeners<uint16_t, uint8_t> status;
  // The ID assignment was acknowledged: start Timer2.
  Listeners<> idChangeAcknowledged;
  // The preset name store was acknowledged: start Timer11.
  Listeners<> presetSaveAcknowledged;
  // One stored group (664 characters) for the bank being saved: add it as a line, count it
  // and finish the save at the 20th.
  Listeners<const std::string&> storedGroup;
  // The initial-data source answered: keep the whole text as the upload text, start trunon1.
  Listeners<const std::string&> initialDataGroup;
  // The current group (664 characters) for a single save: offer to save it to a file.
  Listeners<const std::string&> singleSaveGroup;
  // A fresh current group for the editor: ApplyImage (decode, set the controls, recompute
  // the curves, clear the SendTable).
  Listeners<const std::string&> applyImage;
  // After an applied group: disable the device selector RzComboBox6 and port selector RzComboBox1.
  Listeners<> lockSelectors;
  // The recalled preset arrived: stop Timer22, hide the progress box, lift the exchange lock.
  Listeners<> presetLoadFinished;
  // The preset names reply (824 characters): fill PresetNames and the two preset lists.
  Listeners<const std::string&> presetNames;
};

class ReplyDispatcher {
 public:
  // The chain brings the link (RxText, transmit), the SendTable and the wire address.
  ReplyDispatcher(SendChain& chain, ExchangeFlags& flags);

  ReplyHandlers handlers;

  // Runs once after every delivery appended to RxText.
  void dispatch();

 private:
  bool systemReply();
  bool pollReply();
  void systemAck();
  void writeAck();
  void storedGroupReply();
  bool currentGroupReply();
  void namesReply();
  void remove(size_t count);
  // The recognised reply of this kind at the start of RxText, whole or damaged.
  std::optional<TextReply> replyAtStart(ReplyKind kind) const;

  SendChain& chain_;
  ExchangeFlags& flags_;
};

}  // namespace audiodsp
