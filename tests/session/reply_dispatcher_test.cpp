/*
 * Drives the reply dispatcher through a LinkBench by putting text straight into the link's
 * received text, then checks four things. It checks what each reply owner was handed, what text is
 * left over, how the exchange flags end up, and what the dispatcher made the send chain do. A
 * table of cases covers which reply goes to which owner, with the flags set before each case. The
 * separate tests cover a group that arrives in parts, the timers that any delivery stops, how
 * readouts are turned into text, and the address the names request carries.
 */
#include "session/reply_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/link_bench.h"

namespace audiodsp::testing {
namespace {

// Replies as the device sends them, in the received-text form.
const std::string kSystem = "A5A5A50052002100000803112200000F000044AA";  // bytes 03 11 22 .. 0F ..
const std::string kPoll = "A5A5A50052002B0000080000930C0C000000E2AA";    // reading 3219, 12 dB
// Acknowledgements are 24 characters long, twelve bytes, against 40 characters for the system and
// poll replies.
const std::string kSystemAck = "A5A5A50051002100000070AA";
const std::string kWriteAck = "A5A5A50051000000000051AA";
const std::string kOtherAck = "A5A5A50051002600000077AA";  // an acknowledgement nobody waits for
const std::string kDeg =
    "\xC2\xB0"
    "C";  // UTF-8 degree sign

// The 320 image bytes are i*7+command truncated to a byte, so every position varies and the
// current and stored group images differ. With the frame's 12 bytes around the payload, the reply
// is 332 bytes, or 664 hex characters.
std::string imageReply(uint8_t command) {
  Bytes image(320);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + command);
  return toHex(buildFrame(0x00, kTypeData, 0, command, 0, image));
}
// Everything is zero except "Live" at offset 40, so the names text has one entry to recognise.
std::string namesReply() {
  Bytes names(400, 0);
  const std::string live = "Live";
  std::copy(live.begin(), live.end(), names.begin() + 40);  // entry 2
  return toHex(buildFrame(0x00, kTypeData, 0, kCmdNames, 0, names));
}
// The reading is stored low byte first at data positions 2 and 3, with the attenuation at 4. For
// example, 3219 is 0x0C93, which gives the bytes 93 0C, as seen in kPoll.
std::string pollReply(uint8_t address, uint16_t reading, uint8_t attenuation) {
  const Bytes data{0, 0, uint8_t(reading & 0xFF), uint8_t(reading >> 8), attenuation, 0, 0, 0};
  return toHex(buildFrame(address, kTypeData, 0, kCmdStatus, 0, data));
}

// These are built at start-up from the codec. The damaged variants below slice them, so they must
// stay defined above those variants.
const std::string kCurrentGroup = imageReply(kCmdCurrentGroup);
const std::string kStoredGroup = imageReply(kCmdStoredGroup);
const std::string kNames = namesReply();
// Replies damaged on the way: a wrong check byte, a wrong end byte.
const std::string kBadPoll = kPoll.substr(0, 36) + "E3AA";
const std::string kBadSystemAck = kSystemAck.substr(0, 22) + "AB";
// Keeps 662 of the 664 characters and replaces the end byte AA with AB.
const std::string kBadGroup = kCurrentGroup.substr(0, 662) + "AB";
const std::string kTemperature = "temperature 32 " + kDeg;
const std::string kAttenuation = "attenuation 12 dB";

// Returns flags with only the named member set, so a case can state the one flag it starts or ends
// with.
ExchangeFlags with(bool ExchangeFlags::*flag) {
  ExchangeFlags f;
  f.*flag = true;
  return f;
}

// The last three members default to false, so only the cases that expect a names request, a queued
// system read or started polling list them, by position.
struct DispatchCase {
  const char* name;
  ExchangeFlags flags;
  std::vector<std::string> deliveries;
  std::vector<std::string> events;  // what the reply owners were handed, in order
  std::string rest;                 // RxText afterwards
  ExchangeFlags flagsAfter;
  bool namesRequested = false;  // the names request went out at once
  bool systemReadQueued = false;
  bool pollingStarted = false;
  friend void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }
};

// The length cases hinge on kPoll's 40 characters. With 958 zeros added the text is 998
// characters, the poll is still taken and the zeros remain. With 960 zeros it reaches 1000
// characters and the whole text is emptied before any reply is tested.
std::vector<DispatchCase> dispatchCases() {
  const ExchangeFlags none;
  return {
      {"system and poll reply in one delivery, system first",
       none,
       {kSystem + kPoll},
       {"system 3 17 34 15", kTemperature, kAttenuation},
       "",
       none},
      {"poll reply ends the pass", none, {kPoll + kSystem}, {kTemperature, kAttenuation}, kSystem, none},
      {"exactly one system reply leaves nothing", none, {kSystem}, {"system 3 17 34 15"}, "", none},
      {"acknowledgement removes exactly 24 characters",
       with(&ExchangeFlags::idChangePending),
       {kSystemAck + kPoll},
       {"id change acknowledged"},
       kPoll,
       none},
      {"system acknowledgement nobody waits for is dropped", none, {kSystemAck}, {}, "", none},
      {"write acknowledgement of a preset save",
       with(&ExchangeFlags::saveAckPending),
       {kWriteAck},
       {"preset save acknowledged"},
       "",
       none},
      {"998 characters are still examined",
       none,
       {kPoll + std::string(958, '0')},
       {kTemperature, kAttenuation},
       std::string(958, '0'),
       none},
      {"1000 characters are emptied before any test", none, {kPoll + std::string(960, '0')}, {}, "", none},
      {"noise before the sync empties everything", none, {"00" + kPoll}, {}, "", none},
      {"a reply cut inside its sync bytes is completed",
       none,
       {"A5A5", kPoll.substr(4)},
       {kTemperature, kAttenuation},
       "",
       none},
      {"an unknown acknowledgement blocks what follows",
       none,
       {kOtherAck + kPoll},
       {},
       kOtherAck + kPoll,
       none},
      {"a poll reply from another address is taken",
       none,
       {pollReply(0x07, 3219, 12)},
       {kTemperature, kAttenuation},
       "",
       none},
      {"a search records the answer",
       with(&ExchangeFlags::searchRunning),
       {kPoll},
       {"search hit", kTemperature, kAttenuation},
       "",
       with(&ExchangeFlags::searchRunning)},
      {"stored group outside a bank save stays", none, {kStoredGroup}, {}, kStoredGroup, none},
      {"stored group of a bank save",
       with(&ExchangeFlags::bankSaveMode),
       {kStoredGroup + kWriteAck},
       {"stored group " + kStoredGroup},
       kWriteAck,
       with(&ExchangeFlags::bankSaveMode)},
      {"current group in two deliveries of 300 and 364",
       none,
       {kCurrentGroup.substr(0, 300), kCurrentGroup.substr(300)},
       {"apply " + kCurrentGroup, "lock selectors"},
       "",
       none,
       true},
      {"current group for the initial data keeps the text",
       with(&ExchangeFlags::initialDataPending),
       {kCurrentGroup + "A5A5"},
       {"initial data " + kCurrentGroup + "A5A5"},
       kCurrentGroup + "A5A5",
       none},
      {"current group for a single save",
       with(&ExchangeFlags::singleSaveMode),
       {kCurrentGroup},
       {"single save " + kCurrentGroup},
       "",
       none,
       false,
       false,
       true},
      {"recalled preset finishes the load",
       with(&ExchangeFlags::presetLoadPending),
       {kCurrentGroup},
       {"apply " + kCurrentGroup, "lock selectors", "preset load finished"},
       "",
       none,
       false,
       true,
       true},
      {"names reply ends the handshake", none, {kNames}, {"names " + kNames}, "", none, false, true, true},
      // A damaged reply goes from the text as a whole one would, but nobody is handed it and the
      // flag that waits for it stays.
      {"a damaged poll reply is dropped unseen and still ends the pass",
       with(&ExchangeFlags::searchRunning),
       {kBadPoll + kSystem},
       {},
       kSystem,
       with(&ExchangeFlags::searchRunning)},
      {"a damaged acknowledgement leaves the ID change waiting",
       with(&ExchangeFlags::idChangePending),
       {kBadSystemAck + kWriteAck},
       {},
       "",
       with(&ExchangeFlags::idChangePending)},
      {"a damaged recalled group is not applied and the load still waits",
       with(&ExchangeFlags::presetLoadPending),
       {kBadGroup},
       {},
       "",
       with(&ExchangeFlags::presetLoadPending)},
      {"a damaged group of a bank save is not taken",
       with(&ExchangeFlags::bankSaveMode),
       {kStoredGroup.substr(0, 660) + "00AA"},
       {},
       "",
       with(&ExchangeFlags::bankSaveMode)},
  };
}

class DispatchTable : public ::testing::TestWithParam<DispatchCase> {};

// The line is silent so that only the case's deliveries reach the dispatcher. Each delivery is one
// append-and-dispatch, so cases with several deliveries test how the text is put together across
// passes.
TEST_P(DispatchTable, HandsEachReplyToItsOwner) {
  const DispatchCase& c = GetParam();
  LinkBench bench;
  bench.line.setAllSilent(true);
  bench.open();
  // The flags are set after open, right before the first delivery.
  bench.flags = c.flags;
  for (const std::string& text : c.deliveries) bench.deliver(text);

  std::vector<std::string> events;
  for (const Event& e : bench.events) events.push_back(e.what);
  EXPECT_EQ(events, c.events);
  EXPECT_EQ(bench.link.rxText(), c.rest);
  EXPECT_EQ(bench.flags, c.flagsAfter);
  // This is the only frame a case may write. It goes out only when the case expects the names
  // request at once.
  const Bytes namesRequest{0xA5, 0xA5, 0xA5, 0x00, 0xA2, 0x00, 0x26, 0x00, 0x00, 0x00, 0x84, 0xAA};
  std::vector<Bytes> written;
  for (const HostFrame& f : bench.hostFrames) written.push_back(f.bytes);
  EXPECT_EQ(written, c.namesRequested ? std::vector<Bytes>{namesRequest} : std::vector<Bytes>{});
  // Checks whether the system read slot was left marked in the send table for the chain to pick
  // up.
  EXPECT_EQ(bench.table.pending(SendTable::kSystemReadSlot), c.systemReadQueued);
  // Both timers must agree: polling counts as started only when both the poll timer and the send
  // timer are running.
  EXPECT_EQ(bench.chain.Timer1.enabled(), c.pollingStarted);
  EXPECT_EQ(bench.chain.sendTimer.enabled(), c.pollingStarted);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// The cast to unsigned char keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Replies, DispatchTable, ::testing::ValuesIn(dispatchCases()), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// 300 of the group's 664 characters: the dispatcher hands nothing on and keeps the partial text
// for the next delivery.
TEST(ReplyDispatcher, PartOfAGroupWaitsForTheRest) {
  LinkBench bench;
  bench.deliver(kCurrentGroup.substr(0, 300));
  EXPECT_TRUE(bench.events.empty());
  EXPECT_EQ(bench.link.rxText(), kCurrentGroup.substr(0, 300));
}

// The timers are started by hand, and the deliveries are ordered on purpose. Any text, even noise,
// stops intimer and chcon. chcon112 stops only on an intact current group, and chcon188 only on
// the names reply.
TEST(ReplyDispatcher, AnyDeliveryStopsWatchdogAndFirstHandshakeStep) {
  LinkBench bench;
  SendChain& chain = bench.chain;
  for (Timer* t : {&chain.intimer, &chain.chcon, &chain.chcon112, &chain.chcon188}) t->start();
  bench.deliver("00");  // noise
  EXPECT_FALSE(chain.intimer.enabled());
  EXPECT_FALSE(chain.chcon.enabled());
  EXPECT_TRUE(chain.chcon112.enabled());
  EXPECT_TRUE(chain.chcon188.enabled());
  bench.deliver(kBadGroup);
  EXPECT_TRUE(chain.chcon112.enabled());  // a damaged group is as good as none
  bench.deliver(kCurrentGroup);
  EXPECT_FALSE(chain.chcon112.enabled());
  EXPECT_TRUE(chain.chcon188.enabled());
  bench.deliver(kNames);
  EXPECT_FALSE(chain.chcon188.enabled());
}

// Each case uses a fresh bench, so the two readout events are always at index 0 and 1. The cases
// sit on the boundaries: 1154 gives 68 but 1153 gives ">=70", and 5118 and 65535 fall to "<=10".
// The attenuation is printed as the raw dB value.
TEST(ReplyDispatcher, ReadoutTexts) {
  struct Case {
    uint16_t reading;
    uint8_t attenuation;
    std::string temperature, attenuationText;
  };
  const std::vector<Case> cases{
      {0, 0, ">=70 " + kDeg, "0 dB"},        {1123, 12, ">=70 " + kDeg, "12 dB"},
      {1150, 12, ">=70 " + kDeg, "12 dB"},   {1153, 1, ">=70 " + kDeg, "1 dB"},
      {1154, 1, "68 " + kDeg, "1 dB"},       {3219, 99, "32 " + kDeg, "99 dB"},
      {5118, 255, "<=10 " + kDeg, "255 dB"}, {65535, 0, "<=10 " + kDeg, "0 dB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reading);
    LinkBench bench;
    bench.deliver(pollReply(0x00, c.reading, c.attenuation));
    ASSERT_EQ(bench.events.size(), 2u);
    EXPECT_EQ(bench.events[0].what, "temperature " + c.temperature);
    EXPECT_EQ(bench.events[1].what, "attenuation " + c.attenuationText);
  }
}

// Device 5 puts 0x04 in the address byte. Compared with the address-0 request, the check byte
// changes from 0x84 to 0x80.
TEST(ReplyDispatcher, NamesRequestGoesToTheSelectedDevice) {
  LinkBench bench;
  bench.line.setAllSilent(true);
  bench.target = DeviceTarget::device(5);
  bench.open();
  bench.deliver(kCurrentGroup);
  ASSERT_EQ(bench.hostFrames.size(), 1u);
  EXPECT_EQ(bench.hostFrames[0].bytes,
            (Bytes{0xA5, 0xA5, 0xA5, 0x04, 0xA2, 0x00, 0x26, 0x00, 0x00, 0x00, 0x80, 0xAA}));
}

}  // namespace
}  // namespace audiodsp::testing
