#include "session/reply_dispatcher.h"

#include "protocol/device_blocks.h"
#include "protocol/frame_codec.h"

namespace audiodsp {

namespace {

// Longest text kept between deliveries; the largest reply is 824 characters.
constexpr size_t kMaxText = 1000;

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

std::optional<TextReply> ReplyDispatcher::replyAtStart(ReplyKind kind) const {
  const auto reply = replyInText(chain_.link().rxText());
  if (!reply || reply->kind != kind) return std::nullopt;
  return reply;
}

bool ReplyDispatcher::systemReply() {
  const auto reply = replyAtStart(ReplyKind::System);
  if (!reply) return false;
  const SystemBlock block = SystemBlock::of(replyData(chain_.link().rxText(), reply->kind));
  remove(reply->textSize);
  if (reply->intact) handlers.systemBlock(block.lastPreset, block.echo1, block.echo2, block.threshold);
  return true;
}

bool ReplyDispatcher::pollReply() {
  const auto reply = replyAtStart(ReplyKind::Status);
  if (!reply) return false;
  // The reply's own address is not compared: during a search the probed address is the one
  // that answered.
  if (reply->intact && flags_.searchRunning) handlers.searchHit();
  const DeviceStatus status = DeviceStatus::of(replyData(chain_.link().rxText(), reply->kind));
  remove(reply->textSize);
  if (reply->intact) {
    handlers.status(status.temperatureReading, status.attenuationDb);
  }
  return true;
}

void ReplyDispatcher::systemAck() {
  const auto reply = replyAtStart(ReplyKind::SystemAck);
  if (!reply) return;
  remove(reply->textSize);
  if (reply->intact && flags_.idChangePending) {
    flags_.idChangePending = false;
    handlers.idChangeAcknowledged();
  }
}

void ReplyDispatcher::writeAck() {
  const auto reply = replyAtStart(ReplyKind::WriteAck);
  if (!reply) return;
  remove(reply->textSize);
  if (reply->intact && flags_.saveAckPending) {
    flags_.saveAckPending = false;
    handlers.presetSaveAcknowledged();
  }
}

void ReplyDispatcher::storedGroupReply() {
  const auto reply = replyAtStart(ReplyKind::StoredGroup);
  // Outside a bank save a stored group is left where it is, until a poll clears the text.
  if (!reply || !flags_.bankSaveMode) return;
  const std::string line = chain_.link().rxText().substr(0, reply->textSize);
  remove(reply->textSize);
  if (reply->intact) handlers.storedGroup(line);
}

bool ReplyDispatcher::currentGroupReply() {
  const auto reply = replyAtStart(ReplyKind::CurrentGroup);
  if (!reply) return false;
  std::string& rx = chain_.link().rxText();
  if (!reply->intact) {
    // Never applied, saved or passed on: the exchange that waits for it runs into its time-out.
    remove(reply->textSize);
    return false;
  }
  chain_.chcon112.stop();
  if (flags_.initialDataPending) {
    // The whole text is uploaded to every device as it stands.
    flags_.initialDataPending = false;
    handlers.initialDataGroup(std::string(rx));
    return true;
  }
  if (flags_.singleSaveMode) {
    flags_.singleSaveMode = false;
    handlers.singleSaveGroup(rx.substr(0, reply->textSize));
    rx.clear();
    chain_.startPolling();
    return true;
  }
  handlers.applyImage(rx.substr(0, reply->textSize));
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
  const auto reply = replyAtStart(ReplyKind::Names);
  if (!reply) return;
  std::string& rx = chain_.link().rxText();
  if (!reply->intact) {
    remove(reply->textSize);
    return;
  }
  chain_.chcon188.stop();
  handlers.presetNames(rx.substr(0, reply->textSize));
  rx.clear();
  // The handshake ends here: read the device settings next, then keep the link alive.
  chain_.table().mark(SendTable::kSystemReadSlot);
  chain_.startPolling();
}

}  // namespace audiodsp
