#include "session/reply_dispatcher.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "protocol/frame_codec.h"

namespace audiodsp {

namespace {

// Longest text kept between deliveries; the largest reply is 824 characters.
constexpr size_t kMaxText = 1000;
constexpr std::string_view kSync = "A5A5A5";

// Reply lengths in hex characters: header and end with 0, 8, 320 and 400 data bytes.
constexpr size_t kAckText = 24;
constexpr size_t kBlockText = 40;
constexpr size_t kGroupText = 664;
constexpr size_t kNamesText = 824;

// Frame bytes of the data read from the system and poll replies.
constexpr size_t kDataByte0 = 10;

// Where the header fields stand in the text, counted from 1: the type (frame byte 4) and the command
// (frame byte 6).
constexpr size_t kTypePos = 9;
constexpr size_t kCommandPos = 13;

// Header fields from the type on (type, group, command, sub-address, length) as they stand in the text.
std::string fields(std::initializer_list<uint8_t> bytes) {
  return toHex(std::vector<uint8_t>(bytes));
}

constexpr uint8_t kBlockBytes = 8;
const std::string kSystemReply = fields({kTypeData, 0, kCmdSystem, 0, 0, kBlockBytes});
const std::string kStatusReply = fields({kTypeData, 0, kCmdStatus, 0, 0, kBlockBytes});
const std::string kSystemAck = fields({kTypeAck, 0, kCmdSystem, 0, 0, 0});
const std::string kWriteAck = fields({kTypeAck, 0, 0, 0, 0, 0});
const std::string kNamesReply = fields({kTypeData, 0, kCmdNames});
const std::string kDataType = fields({kTypeData});
const std::string kStoredGroup = fields({kCmdStoredGroup});
const std::string kCurrentGroup = fields({kCmdCurrentGroup});

// True when `text` holds `field` at the 1-based character position `pos`.
bool fieldAt(const std::string& text, size_t pos, std::string_view field) {
  return text.size() >= pos - 1 + field.size() &&
         std::string_view(text).substr(pos - 1, field.size()) == field;
}

// A text that is only the first bytes of the sync ("A5", "A5A5") may be a reply cut
// right after its first bytes; it stays, and the rest of the reply completes it.
bool startsLikeFrame(const std::string& text) {
  if (text.size() < kSync.size()) return kSync.starts_with(text);
  return text.starts_with(kSync);
}

uint8_t dataByte(const std::string& text, size_t j) {
  return hexByteAt(text, kDataByte0 + j).value_or(0);
}

}  // namespace

ReplyDispatcher::ReplyDispatcher(SendChain& chain, ExchangeFlags& flags) : chain_(chain), flags_(flags) {}

void ReplyDispatcher::dispatch() {
  // Any byte from the device answers the handshake's first step and the last poll.
  chain_.chcon.stop();
  chain_.intimer.stop();
  std::string& rx = chain_.link().rxText();
  if (rx.size() >= kMaxText) rx.clear();
  if (!startsLikeFrame(rx)) rx.clear();
  systemReply();
  if (pollReply()) return;
  systemAck();
  writeAck();
  storedGroupReply();
  if (currentGroupReply()) return;
  namesReply();
}

void ReplyDispatcher::remove(size_t count) {
  std::string& rx = chain_.link().rxText();
  rx.erase(0, std::min(count, rx.size()));
}

bool ReplyDispatcher::systemReply() {
  const std::string& rx = chain_.link().rxText();
  if (!fieldAt(rx, kTypePos, kSystemReply) || rx.size() < kBlockText) return false;
  const uint8_t lastPreset = dataByte(rx, 0), byte1 = dataByte(rx, 1), byte2 = dataByte(rx, 2);
  const uint8_t threshold = dataByte(rx, 5);
  remove(kBlockText);
  handlers.systemBlock(lastPreset, byte1, byte2, threshold);
  return true;
}

bool ReplyDispatcher::pollReply() {
  const std::string& rx = chain_.link().rxText();
  if (!fieldAt(rx, kTypePos, kStatusReply) || rx.size() < kBlockText) return false;
  // The reply's own address is not compared: during a search the probed address is the one
  // that answered.
  if (flags_.searchRunning) handlers.searchHit();
  const uint16_t reading = hexWordAt(rx, kDataByte0 + 2).value_or(0);
  const uint8_t attenuation = dataByte(rx, 4);
  remove(kBlockText);
  handlers.status(reading, attenuation);
  return true;
}

void ReplyDispatcher::systemAck() {
  const std::string& rx = chain_.link().rxText();
  if (!fieldAt(rx, kTypePos, kSystemAck) || rx.size() < kAckText) return;
  remove(kAckText);
  if (flags_.idChangePending) {
    flags_.idChangePending = false;
    handlers.idChangeAcknowledged();
  }
}

void ReplyDispatcher::writeAck() {
  const std::string& rx = chain_.link().rxText();
  if (!fieldAt(rx, kTypePos, kWriteAck) || rx.size() < kAckText) return;
  remove(kAckText);
  if (flags_.saveAckPending) {
    flags_.saveAckPending = false;
    handlers.presetSaveAcknowledged();
  }
}

void ReplyDispatcher::storedGroupReply() {
  const std::string& rx = chain_.link().rxText();
  // Outside a bank save a stored group is left where it is, until a poll clears the text.
  if (rx.size() < kGroupText || !fieldAt(rx, kTypePos, kDataType) ||
      !fieldAt(rx, kCommandPos, kStoredGroup) || !flags_.bankSaveMode)
    return;
  const std::string line = rx.substr(0, kGroupText);
  remove(kGroupText);
  handlers.storedGroup(line);
}

bool ReplyDispatcher::currentGroupReply() {
  std::string& rx = chain_.link().rxText();
  if (!fieldAt(rx, kTypePos, kDataType) || !fieldAt(rx, kCommandPos, kCurrentGroup) || rx.size() < kGroupText)
    return false;
  chain_.chcon112.stop();
  if (flags_.initialDataPending) {
    // The whole text is uploaded to every device as it stands.
    flags_.initialDataPending = false;
    handlers.initialDataGroup(std::string(rx));
    return true;
  }
  if (flags_.singleSaveMode) {
    flags_.singleSaveMode = false;
    handlers.singleSaveGroup(rx.substr(0, kGroupText));
    rx.clear();
    chain_.startPolling();
    return true;
  }
  handlers.applyImage(rx.substr(0, kGroupText));
  // Whatever was collected with the group goes with it, as after every applied image.
  rx.clear();
  handlers.lockSelectors();
  if (flags_.presetLoadPending) {
    flags_.presetLoadPending = false;
    // The device now reports the recalled preset as the last one loaded.
    chain_.table().mark(SendTable::kSystemReadSlot);
    handlers.presetLoadFinished();
    chain_.startPolling();
    return true;
  }
  chain_.writeNow(namesRequestFrame(chain_.deviceId()));
  return false;
}

void ReplyDispatcher::namesReply() {
  std::string& rx = chain_.link().rxText();
  if (!fieldAt(rx, kTypePos, kNamesReply) || rx.size() < kNamesText) return;
  chain_.chcon188.stop();
  handlers.presetNames(rx.substr(0, kNamesText));
  rx.clear();
  // The handshake ends here: read the device settings next, then keep the link alive.
  chain_.table().mark(SendTable::kSystemReadSlot);
  chain_.startPolling();
}

}  // namespace audiodsp
