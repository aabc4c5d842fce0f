// The reply dispatcher as the main form drives it: the send chain and the link on the virtual
// amplifier line, connected with the real handshake, while arbitrary bytes arrive in arbitrary
// deliveries among the device's own replies.
//
// Configuration byte: bit 0 the line splits its replies into pieces, bit 1 it loses some.
// Control byte of a delivery: bits 0..6 the exchange flags in force from then on (in the order
// of ExchangeFlags), bit 7 the device is off the line from then on.
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "model/display_format.h"
#include "model/group_image.h"
#include "protocol/request_table.h"
#include "session/link_bench.h"

namespace audiodsp::fuzz {
namespace {

// The dispatcher never keeps more received text than this between deliveries.
constexpr size_t kMaxKeptText = 1000;

ExchangeFlags flagsOf(uint8_t bits) {
  ExchangeFlags f;
  f.searchRunning = bits & 0x01;
  f.idChangePending = bits & 0x02;
  f.saveAckPending = bits & 0x04;
  f.bankSaveMode = bits & 0x08;
  f.initialDataPending = bits & 0x10;
  f.singleSaveMode = bits & 0x20;
  f.presetLoadPending = bits & 0x40;
  return f;
}

bool isUpperHex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// A whole, intact group reply of `kind` at the start of the text, readable as an image. The sync is
// tested once a pass, at the start of the text: a group behind a reply removed in the same pass is
// known by its type and command alone; its check byte and end byte are always tested.
void checkGroupReply(std::string_view text, ReplyKind kind) {
  const auto reply = replyInText(text);
  check(reply.has_value() && reply->kind == kind, "a group handed on is a whole group reply");
  check(reply->intact, "a group handed on is intact");
  check(decodeImageText(text).has_value() && imageFromText(text).has_value(), "a group handed on decodes");
}

class Rig {
 public:
  explicit Rig(uint8_t config) : bench(simConfig(config)) {
    bench.link.onDispatch = [this] { dispatch(); };
    wrapHandlers();
  }

  // One delivery as the link would append it, then the dispatcher's pass.
  void deliver(const Delivery& d) {
    bench.flags = flagsOf(d.control & 0x7F);
    bench.line.setAllSilent(d.control & 0x80);
    appendHex(bench.link.rxText(), d.bytes);
    dispatch();
    bench.loop.advance(d.pauseMs);
  }

  testing::LinkBench bench;

 private:
  static SimConfig simConfig(uint8_t config) {
    SimConfig c;
    c.split = config & 0x01;
    c.dropP = config & 0x02 ? 0.2 : 0.0;
    return c;
  }

  // The pass with the properties every pass must keep, whoever appended the text.
  void dispatch() {
    std::string& rx = bench.link.rxText();
    const std::string before = rx;
    const ExchangeFlags flagsBefore = bench.flags;
    fired_ = {};
    bench.dispatcher.dispatch();
    check(rx.size() < kMaxKeptText, "the received text stays bounded");
    check(std::string_view(before).ends_with(rx), "the dispatcher only takes text from the front");
    check(isUpperHex(rx), "the received text stays upper-case hex");
    const ExchangeFlags& now = bench.flags;
    // A pending flag is cleared exactly when its reply is handed on; the lasting modes stay.
    check(now.searchRunning == flagsBefore.searchRunning && now.bankSaveMode == flagsBefore.bankSaveMode,
          "search and bank save modes last");
    check(now.idChangePending == (flagsBefore.idChangePending && !fired_.idAck), "ID acknowledgement flag");
    check(now.saveAckPending == (flagsBefore.saveAckPending && !fired_.saveAck), "save acknowledgement flag");
    check(now.initialDataPending == (flagsBefore.initialDataPending && !fired_.initialData),
          "initial data flag");
    check(now.singleSaveMode == (flagsBefore.singleSaveMode && !fired_.singleSave), "single save flag");
    check(now.presetLoadPending == (flagsBefore.presetLoadPending && !fired_.presetLoad), "preset load flag");
    check(!fired_.storedGroup || flagsBefore.bankSaveMode, "stored groups are taken only in a bank save");
    check(!fired_.searchHit || flagsBefore.searchRunning, "search hits only while searching");
  }

  void wrapHandlers() {
    ReplyHandlers& h = bench.dispatcher.handlers;
    h.searchHit.add([this] { fired_.searchHit = true; });
    h.idChangeAcknowledged.add([this] { fired_.idAck = true; });
    h.presetSaveAcknowledged.add([this] { fired_.saveAck = true; });
    h.storedGroup.add([this](const std::string& line) {
      fired_.storedGroup = true;
      check(line.size() == kImageTextSize, "a stored group is one group");
      checkGroupReply(line, ReplyKind::StoredGroup);
    });
    h.initialDataGroup.add([this](const std::string& text) {
      fired_.initialData = true;
      checkGroupReply(text, ReplyKind::CurrentGroup);
    });
    h.singleSaveGroup.add([this](const std::string& line) {
      fired_.singleSave = true;
      check(line.size() == kImageTextSize, "a saved group is one group");
      checkGroupReply(line, ReplyKind::CurrentGroup);
    });
    h.applyImage.add([](const std::string& text) {
      check(text.size() == kImageTextSize, "an applied group is one group");
      checkGroupReply(text, ReplyKind::CurrentGroup);
    });
    h.presetLoadFinished.add([this] { fired_.presetLoad = true; });
    h.presetNames.add([](const std::string& text) {
      const auto reply = replyInText(text);
      check(reply.has_value() && reply->kind == ReplyKind::Names && reply->textSize == text.size(),
            "the names reply is whole");
      check(reply->intact && text.starts_with("A5A5A5"), "the names reply is intact and has its sync");
    });
    h.status.add([](uint16_t reading, uint8_t db) {
      check(!formatTemperature(reading).empty(), "a temperature is shown");
      const std::string text = formatAttenuation(db);
      check(text.ends_with(" dB") && text.size() >= 4 && text.size() <= 6, "an attenuation is 0..255 dB");
    });
  }

  struct Fired {
    bool searchHit = false, idAck = false, saveAck = false, storedGroup = false;
    bool initialData = false, singleSave = false, presetLoad = false;
  } fired_;
};

}  // namespace
}  // namespace audiodsp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace audiodsp::fuzz;
  const StreamInput input = splitInput({data, size});
  Rig rig(input.config);
  rig.bench.connect();
  for (const Delivery& d : input.deliveries) rig.deliver(d);
  return 0;
}
