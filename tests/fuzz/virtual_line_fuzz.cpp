// The simulator's frame parser with its devices answering: host bytes arrive in arbitrary
// deliveries and pauses. Every byte the line hears is accounted for, as part of a frame or as
// skipped, the frames it assembles are well formed, and its replies are well-formed frames,
// on time, never to a broadcast.
//
// Configuration byte: bit 0 frames with a wrong check byte are taken too (so mutated frames
// reach the devices), bit 1 replies are split into pieces, bits 2..3 one to four devices
// (IDs 1, 2, 3, 255), bits 4..7 the seed of the line's randomness.
// Control byte of a delivery: bit i puts device i off the line from then on.
#include <array>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "protocol/frame_codec.h"
#include "protocol/frame_reader.h"
#include "sim/virtual_line.h"

namespace audiodsp::fuzz {
namespace {

constexpr std::array<int, 4> kIds{1, 2, 3, 255};

SimConfig configOf(uint8_t config) {
  SimConfig c;
  c.checkCheckByte = !(config & 0x01);
  c.split = config & 0x02;
  c.ids.assign(kIds.begin(), kIds.begin() + 1 + ((config >> 2) & 0x03));
  c.seed = config >> 4;
  return c;
}

// The length of the frame at the start of the bytes, or 0 when they hold no whole frame (its check
// byte may be wrong).
size_t frameLength(std::span<const uint8_t> b) {
  const FrameAt at = frameAt(b);
  return at.state == FrameState::Whole || at.state == FrameState::WrongCheck ? at.size : 0;
}

class Rig {
 public:
  explicit Rig(uint8_t config) : line(configOf(config)) {
    line.setHeardObserver([this](const SimHeard& h) {
      check(!h.bytes.empty(), "nothing empty is reported");
      check(h.atMs <= nowMs_, "what was heard is not reported early");
      heardBytes_ += h.bytes.size();
      if (!h.frame) return;
      check(frameLength(h.bytes) == h.bytes.size(), "an assembled frame is one whole frame");
      check(h.bytes.size() <= kImageSize + kFrameOverhead,
            "no assembled frame is longer than an image write");
      if (h.bytes[3] != kBroadcastAddress) ++addressedFrames_;
    });
  }

  void deliver(const Delivery& d) {
    for (size_t i = 0; i < line.devices().size(); ++i) line.devices()[i].silent = d.control >> i & 1;
    addressedFrames_ = 0;
    received_ += d.bytes.size();
    checkReplies(line.receive(d.bytes, nowMs_));
    nowMs_ += d.pauseMs;
  }

  // A pause long enough for the line to give up on an unfinished frame and report what it
  // skipped: then every byte it was given has been heard.
  void finish() {
    nowMs_ += line.config().frameTimeoutMs + 1;
    checkReplies(line.receive({}, nowMs_));
    nowMs_ += 1000;
    checkReplies(line.receive({}, nowMs_));
    check(heardBytes_ == received_, "every byte is heard as part of a frame or as skipped");
  }

  VirtualLine line;

 private:
  void checkReplies(const std::vector<SimReply>& replies) {
    std::vector<uint8_t> wire;
    for (const SimReply& r : replies) {
      check(!r.bytes.empty(), "a reply piece holds bytes");
      check(r.readyAtMs >= nowMs_ + line.config().replyDelayMs, "no reply comes before the device's delay");
      wire.insert(wire.end(), r.bytes.begin(), r.bytes.end());
    }
    size_t frames = 0;
    for (std::span<const uint8_t> rest(wire); !rest.empty(); ++frames) {
      const size_t total = frameLength(rest);
      check(total > 0, "replies are whole frames");
      const auto frame = rest.first(total);
      check(checkByte(frame.subspan(3, total - 5)) == frame[total - 2], "a reply's check byte is right");
      check(frame[4] == kTypeAck || frame[4] == kTypeData, "a reply is an acknowledgement or data");
      check(frame[3] != kBroadcastAddress, "a reply carries a device's address");
      rest = rest.subspan(total);
    }
    check(frames <= addressedFrames_ * line.devices().size(), "replies answer addressed frames only");
  }

  uint64_t nowMs_ = 0;
  size_t received_ = 0, heardBytes_ = 0, addressedFrames_ = 0;
};

}  // namespace
}  // namespace audiodsp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace audiodsp::fuzz;
  const StreamInput input = splitInput({data, size});
  Rig rig(input.config);
  for (const Delivery& d : input.deliveries) rig.deliver(d);
  rig.finish();
  for (const audiodsp::SimDevice& d : rig.line.devices()) {
    check(d.displayedId() >= 1 && d.displayedId() <= 255, "a device keeps an ID it can answer to");
    check(d.log.size() <= d.logLimit, "the device's log stays bounded");
  }
  return 0;
}
