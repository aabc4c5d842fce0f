// How fast the reply dispatcher takes the device's replies apart. The line brings at most
// 960 bytes a second, so the dispatcher must stay far ahead of it even for the largest
// replies arriving in the small pieces a 50 ms gather pause collects.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/port_source.h"
#include "link/serial_link.h"
#include "model/display_format.h"
#include "model/group_image.h"
#include "platform/scripted_dialogs.h"
#include "platform/virtual_loop.h"
#include "protocol/frame_codec.h"
#include "protocol/send_table.h"
#include "session/reply_dispatcher.h"
#include "session/send_chain.h"
#include "sim/sim_serial_device.h"
#include "sim/virtual_line.h"
#include "ui/main_form.h"

namespace audiodsp {
namespace {

using Bytes = std::vector<uint8_t>;

// The dispatcher as the form runs it: on the send chain of an open link to a silent line.
// The reply owners take their texts and do nothing else, so only the dispatcher is timed.
struct Dispatching {
  Dispatching() {
    line.setAllSilent(true);
    link.portMap()[1] = "sim";
    link.setPortNumber(1);
    link.openPort();
    ReplyHandlers& h = dispatcher.handlers;
    h.status.add([this](uint16_t reading, uint8_t db) {
      taken += formatTemperature(reading).size() + formatAttenuation(db).size();
    });
    h.applyImage.add([this](const std::string& text) { taken += text.size(); });
    h.presetNames.add([this](const std::string& text) { taken += text.size(); });
  }
  // One receive pass: the delivered text appended, the dispatcher run once.
  void deliver(const std::string& text) {
    link.rxText() += text;
    dispatcher.dispatch();
  }

  VirtualLoop loop;
  VirtualLine line{SimConfig{}};
  SimSerialDevice device{loop, line};
  SerialLink link{loop, device};
  SendTable table;
  DeviceTarget target;
  SendChain chain{loop, link, table, target};
  ExchangeFlags flags;
  ReplyDispatcher dispatcher{chain, flags};
  size_t taken = 0;
};

std::string dataReply(uint8_t command, size_t dataSize) {
  Bytes data(dataSize);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + command);
  return toHex(buildFrame(0x00, kTypeData, 0, command, 0, data));
}

// Wire bytes per second, the figure to hold against the line's 960.
void countWireBytes(benchmark::State& state, size_t textPerIteration) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(textPerIteration / 2));
}

// The keep-alive answer, 20 bytes, in one delivery: what every poll brings.
void BM_PollReply(benchmark::State& state) {
  Dispatching d;
  const Bytes reading{0, 0, 0x93, 0x0C, 12, 0, 0, 0};
  const std::string reply = toHex(buildFrame(0x00, kTypeData, 0, kCmdStatus, 0, reading));
  for (auto _ : state) d.deliver(reply);
  if (!d.link.rxText().empty()) state.SkipWithError("poll reply not taken");
  countWireBytes(state, reply.size());
}
BENCHMARK(BM_PollReply);

// The 332-byte group image in 48-byte pieces (what 50 ms of line brings): seven passes,
// six of them finding the reply incomplete.
void BM_GroupInPieces(benchmark::State& state) {
  Dispatching d;
  const std::string reply = dataReply(kCmdCurrentGroup, kImageSize);
  constexpr size_t kPiece = 96;  // hex characters of 48 bytes
  for (auto _ : state) {
    for (size_t at = 0; at < reply.size(); at += kPiece) d.deliver(reply.substr(at, kPiece));
  }
  if (!d.link.rxText().empty()) state.SkipWithError("group not taken");
  countWireBytes(state, reply.size());
}
BENCHMARK(BM_GroupInPieces);

// The 412-byte names reply in one delivery.
void BM_NamesReply(benchmark::State& state) {
  Dispatching d;
  const std::string reply = dataReply(kCmdNames, 400);
  for (auto _ : state) d.deliver(reply);
  if (!d.link.rxText().empty()) state.SkipWithError("names not taken");
  countWireBytes(state, reply.size());
}
BENCHMARK(BM_NamesReply);

// A full 1025-byte read of line noise: discarded in one pass.
void BM_NoiseRead(benchmark::State& state) {
  Dispatching d;
  std::string noise;
  for (size_t i = 0; i < SerialLink::kReadChunk; ++i) noise += toHex(Bytes{uint8_t(i * 37 + 11)});
  for (auto _ : state) d.deliver(noise);
  if (!d.link.rxText().empty()) state.SkipWithError("noise kept");
  countWireBytes(state, noise.size());
}
BENCHMARK(BM_NoiseRead);

// What a fresh group costs the window once the dispatcher has it: ApplyImage sets every
// control, recomputes all 24 bands and 8 filters of the four outputs and redraws the graph.
// It runs once per connect or preset recall and must stay far inside the line's 350 ms
// for the group's 332 bytes.
void BM_GroupAppliedToForm(benchmark::State& state) {
  VirtualLoop loop;
  VirtualLine line{SimConfig{}};
  SimSerialDevice device{loop, line};
  ScriptedDialogs dialogs;
  FixedPortSource ports;
  MainForm form(FormEnvironment{loop, dialogs, device, ports});
  const std::string text = toHex(buildFrame(0x00, kTypeData, 0, kCmdCurrentGroup, 0, neutralImage()));
  for (auto _ : state) form.applyImage(text);
  state.SetLabel("one group");
}
BENCHMARK(BM_GroupAppliedToForm)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace audiodsp
