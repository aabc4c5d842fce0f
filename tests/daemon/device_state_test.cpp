// What the daemon learns of a line's devices, on the virtual clock with simulated devices: its own search
// and status poll below the clients' requests, and what the clients' traffic teaches it.
#include "daemon/device_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "daemon/device_poller.h"
#include "daemon/line_owner.h"
#include "model/param_edit.h"
#include "platform/virtual_loop.h"
#include "protocol/frame_codec.h"
#include "protocol/line_time.h"
#include "protocol/request_table.h"
#include "sim/sim_serial_device.h"
#include "sim/virtual_line.h"
#include "support/sim_devices.h"

namespace audiodsp {
namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Stands in for one client attached to the line owner: each delivery is kept as its own byte
// vector, so a test can count the replies that reached the client and compare each one with a
// device's answer; being cut off does nothing here.
class TestClient final : public LineClient {
 public:
  std::string name() const override { return "client 1"; }
  // The span is copied into a new vector because its bytes need not stay valid after the call
  // returns.
  void deliver(std::span<const uint8_t> bytes) override { got.emplace_back(bytes.begin(), bytes.end()); }
  void cutOff() override {}
  std::vector<Bytes> got;
};

// A status request's wait when nobody answers: its reply's time on the line and the grace.
const uint64_t kProbeWaitMicros = (replyForm(ReplyKind::Status).lineMs() + 100) * 1000;

// Joins a group write's header and body into the single frame a client would hand over. The daemon
// still puts it on the line as two frames, which the writes test counts.
Bytes imageFrame(const ImageWrite& w) {
  Bytes frame = w.header;
  frame.insert(frame.end(), w.body.begin(), w.body.end());
  return frame;
}

// Three simulated devices with IDs 1, 2 and 7 share one virtual line. The LineOwner carries both
// the client's traffic and the poller's, and reports it to the DeviceState as its observer. The
// poller searches IDs 1 to 10 and then polls the devices it found every `pollMs`. With the default
// of 0, the tests built on this fixture see no periodic polls after start-up.
class DeviceStateTest : public ::testing::Test {
 protected:
  // `switchedOff` devices do not answer until a test switches them on.
  explicit DeviceStateTest(uint32_t pollMs = 0, std::vector<int> switchedOff = {})
      : line(testing::simDevices({1, 2, 7})) {
    // Each device holds a group of its own, so a mix-up shows.
    for (SimDevice& d : line.devices()) {
      // Byte 0 of each current group becomes 10 plus the ID, so ID 1 holds 11 and ID 7 holds 17;
      // the recall test relies on the 11 staying on ID 1.
      d.currentGroup[0] = static_cast<uint8_t>(10 + d.displayedId());
      // The temperature reading becomes 3000 plus the ID, for example 3002 for ID 2, so a status
      // stored under the wrong ID fails the check.
      d.temperatureReading = static_cast<uint16_t>(3000 + d.displayedId());
    }
    // Silenced before the poller starts, so the start-up search already gets no answer from these
    // IDs.
    for (const int id : switchedOff) line.setSilent(id, true);
    // The tap sorts every frame by direction: the host's frames go to `sent` and the devices'
    // replies to `answered`. Both keep their order, and the timing checks compare items of the two
    // lists.
    device.onWire = [this](const WireEvent& e) { (e.fromHost ? sent : answered).push_back(e); };
    EXPECT_FALSE(device.open("sim"));
    const auto keep = [this](const std::string& l) { log.push_back(l); };
    // The owner and the state share one log sink, so `logged` can count lines from either. The
    // observer and the change listener are set before `start()`, so the state sees the traffic
    // from the first frame on.
    owner = std::make_unique<LineOwner>(loop, device, "sim", LineOwnerOptions{}, keep);
    state = std::make_unique<DeviceState>(loop, "sim", keep);
    owner->setObserver(state.get());
    state->listen([this](const DeviceChange& c) { changes.push_back(c); });
    EXPECT_TRUE(owner->start());
    owner->attach(client);
    // The poller is built last and searches addresses for IDs 1 to 10; the owner and the client
    // are already running when it sends its first frame.
    poller = std::make_unique<DevicePoller>(loop, *owner, *state,
                                            PollerOptions{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, pollMs});
    poller->start();
  }

  // The search and the reads after it are over.
  void startUp() {
    // 4000 ms of virtual time is enough for the search of ten IDs, with the no-answer wait for
    // each of the seven silent ones, and for the reads of the three devices found. The records are
    // then cleared, so each test sees only its own traffic.
    loop.advance(4000);
    ASSERT_TRUE(poller->searched());
    sent.clear();
    answered.clear();
    changes.clear();
  }

  // Hands the bytes to the owner as if the test client had sent them.
  void give(const Bytes& bytes) { owner->receive(client, bytes); }

  std::vector<Bytes> sentFrames() const {
    std::vector<Bytes> out;
    for (const WireEvent& e : sent) out.push_back(e.bytes);
    return out;
  }
  std::vector<int> knownIds() const {
    std::vector<int> ids;
    for (const auto& [id, d] : state->devices()) ids.push_back(id);
    return ids;
  }
  // True when any host frame has the request type at index 4 and the current-group command at
  // index 6. The writes test uses it to show that the state changed without reading the group
  // again.
  bool groupRead() const {
    return std::any_of(sent.begin(), sent.end(), [](const WireEvent& e) {
      return e.bytes[4] == kTypeRequest && e.bytes[6] == kCmdCurrentGroup;
    });
  }
  // The state holds each device's group exactly as the simulated device does.
  void expectGroupsAsOnTheDevices() {
    for (int id : {1, 2, 7}) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(state->device(id)->group);
      EXPECT_EQ(*state->device(id)->group, line.device(id)->currentGroup);
    }
  }
  // Counts log lines that contain the text, so a test can check that a message was written exactly
  // once rather than only at least once.
  int logged(const std::string& text) const {
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
  }

  VirtualLoop loop;
  VirtualLine line;
  SimSerialDevice device{loop, line};
  std::vector<WireEvent> sent, answered;
  std::vector<std::string> log;
  std::vector<DeviceChange> changes;
  TestClient client;
  std::unique_ptr<LineOwner> owner;
  std::unique_ptr<DeviceState> state;
  std::unique_ptr<DevicePoller> poller;
};

// The search sends a status poll to every address from 0 to 9, which covers IDs 1 to 10. After
// that it reads group slot 0 and the system block of each device that answered, at addresses 0, 1
// and 6.
TEST_F(DeviceStateTest, TheStartUpSearchFindsTheDevicesAndReadsTheirGroups) {
  loop.advance(4000);
  std::vector<Bytes> want;
  for (uint8_t a = 0; a < 10; ++a) want.push_back(pollFrame(a));
  for (uint8_t a : {0, 1, 6}) {
    want.push_back(groupReadFrame(a, 0));
    want.push_back(systemReadFrame(a));
  }
  EXPECT_THAT(sentFrames(), ElementsAreArray(want));
  // An ID nobody answers to is given up after its reply's time and the grace.
  EXPECT_GE(sent[3].startMicros, sent[2].endMicros + kProbeWaitMicros);
  EXPECT_LE(sent[3].startMicros, sent[2].endMicros + kProbeWaitMicros + 2000);

  EXPECT_THAT(knownIds(), ElementsAre(1, 2, 7));
  expectGroupsAsOnTheDevices();
  for (int id : {1, 2, 7}) {
    SCOPED_TRACE(id);
    const KnownDevice& d = *state->device(id);
    EXPECT_TRUE(d.online);
    EXPECT_EQ(d.status->temperatureReading, 3000 + id);
    EXPECT_EQ(state->params(id)->group, decodeImage(line.device(id)->currentGroup));
    EXPECT_EQ(state->statusReport(id)->temperatureReading, 3000 + id);
  }
  EXPECT_EQ(logged("sim: ID 7 answers"), 1);
  // The daemon's own search and reads are never delivered to a client.
  EXPECT_TRUE(client.got.empty());
}

// A write a client sends, and the devices whose group it changes.
struct WriteCase {
  const char* name;
  uint8_t address;
  bool image;  // a whole group rather than one parameter's block
  std::vector<int> changed;
};

// Each case sets mid.gain on a model decoded from the first reached device's group. It then sends
// it either as one parameter block or as the whole encoded group, and checks both the simulated
// devices and the changes the state reports.
TEST_F(DeviceStateTest, AClientsWritesChangeTheGroupsTheyReachWithoutAReRead) {
  startUp();
  const WriteCase cases[] = {
      {"block to ID 2", 1, false, {2}},
      {"block to all", kBroadcastAddress, false, {1, 2, 7}},
      {"group to ID 7", 6, true, {7}},
  };
  int gain = 30;
  for (const WriteCase& k : cases) {
    SCOPED_TRACE(k.name);
    sent.clear();
    changes.clear();
    // For the broadcast case the model comes from ID 1; the block it sends carries only mid.gain,
    // so IDs 2 and 7 get the same gain value.
    ParamModel model = decodeImage(line.device(k.changed.front())->currentGroup);
    SystemBlock settings;
    // The pre-increment gives 31, 32 and 33 in turn, so every case writes a value that no device
    // held before.
    const BlockWrite w = editParam(model, settings, *findParam("mid.gain"), ++gain, k.changed.front());
    const Bytes frame =
        k.image ? imageFrame(groupWrite(k.address, encodeImage(model)))
                : buildFrame(k.address, kTypeWrite, 0, w.address.command, w.address.sub, w.payload);
    give(frame);
    loop.advance(1500);

    ASSERT_EQ(sentFrames().size(), k.image ? 2u : 1u);  // an image goes in two pieces
    // No group read went out: the state applied the write from the client's own frame.
    EXPECT_FALSE(groupRead());
    expectGroupsAsOnTheDevices();
    std::vector<DeviceChange> want;
    for (int id : k.changed) {
      EXPECT_EQ(decodeImage(line.device(id)->currentGroup).gain[1], gain);
      // Each reached device gives exactly one Values change that names only mid.gain, in the order
      // the IDs are listed.
      want.push_back({DeviceChange::Values, id, {"mid.gain"}});
    }
    EXPECT_EQ(changes, want);
  }
}

TEST_F(DeviceStateTest, ARecallUpdatesTheCurrentGroup) {
  startUp();
  // Byte 0 of stored slot n becomes 100 plus n. Recalling preset 3 is then expected to give 102
  // and preset 5 to give 104, so preset n is slot n minus 1.
  for (SimDevice& d : line.devices())
    for (size_t slot = 0; slot < 8; ++slot) d.storedGroups[slot][0] = static_cast<uint8_t>(100 + slot);

  // The reply to a recall carries the recalled group.
  give(groupReadFrame(1, 3));
  loop.advance(1000);
  // Only the client's frame went out: the state took the recalled group from the device's reply
  // without a read of its own.
  EXPECT_THAT(sentFrames(), ElementsAre(groupReadFrame(1, 3)));
  EXPECT_EQ(state->device(2)->group->at(0), 102);
  EXPECT_EQ(state->device(2)->settings->lastPreset, 3);
  EXPECT_EQ(state->statusReport(2)->lastPreset, 3);
  // ID 1 was not addressed, so it still holds its own group: 10 plus 1 is 11.
  EXPECT_EQ(state->device(1)->group->at(0), 11);
  // The reply to the recall is passed on to the client.
  ASSERT_EQ(client.got.size(), 1u);

  // Nobody answers a recall sent to all: the daemon reads every group again, after the hold.
  sent.clear();
  give(groupReadFrame(kBroadcastAddress, 5));
  loop.advance(2000);
  // After the broadcast recall come group reads of slot 0 at addresses 0, 1 and 6, the first at
  // least 300 ms after the recall has left the line.
  EXPECT_THAT(sentFrames(), ElementsAre(groupReadFrame(kBroadcastAddress, 5), groupReadFrame(0, 0),
                                        groupReadFrame(1, 0), groupReadFrame(6, 0)));
  EXPECT_GE(sent[1].startMicros, sent[0].endMicros + 300'000);
  expectGroupsAsOnTheDevices();
  for (int id : {1, 2, 7}) {
    EXPECT_EQ(state->device(id)->group->at(0), 104);
    EXPECT_EQ(state->device(id)->settings->lastPreset, 5);
  }
  // Still one: the broadcast got no reply, and the daemon's reads after it are not passed to the
  // client.
  EXPECT_EQ(client.got.size(), 1u);
}

// A system write to address 1 sets the threshold and gives ID 2 the new ID 5. The state has to
// move the device's record, with its group, to ID 5 and report the old ID as absent.
TEST_F(DeviceStateTest, SettingsWrittenByAClientAreKeptAndANewIdMovesTheDevice) {
  startUp();
  // Starts from the state's copy, so only the threshold and the ID differ from what the device
  // holds.
  SystemBlock settings = *state->device(2)->settings;
  settings.threshold = 12;
  const BlockWrite w = systemWrite(settings, 5);
  give(buildFrame(1, kTypeWrite, 0, w.address.command, w.address.sub, w.payload));
  loop.advance(1000);
  ASSERT_EQ(client.got.size(), 1u);  // the acknowledgement
  EXPECT_EQ(line.device(5)->systemBlock[SystemBlock::kThresholdByte], 12);
  // ID 2 is gone and ID 5 takes its place, between 1 and 7 in the ordered list.
  EXPECT_THAT(knownIds(), ElementsAre(1, 5, 7));
  EXPECT_EQ(state->device(5)->settings->threshold, 12);
  EXPECT_EQ(state->params(5)->threshold, 12);
  EXPECT_EQ(*state->device(5)->group, line.device(5)->currentGroup);
  // The order expected: the status and the threshold are recorded under ID 2 first, then ID 2 is
  // reported absent and ID 5 online.
  EXPECT_EQ(changes, std::vector<DeviceChange>({{DeviceChange::Status, 2, {}},
                                                {DeviceChange::Values, 2, {"device.threshold"}},
                                                {DeviceChange::Absent, 2, {}},
                                                {DeviceChange::Online, 5, {}}}));
  EXPECT_EQ(logged("sim: ID 2 took the ID 5"), 1);
}

TEST_F(DeviceStateTest, PresetNamesAreKeptFromAClientsReadAndStore) {
  startUp();
  // Puts "Stage" at the start of preset name 0 on ID 7; the rest of the name stays as the
  // simulated device holds it.
  std::copy_n("Stage", 5, line.device(7)->presetNames[0].begin());
  give(namesRequestFrame(6));
  loop.advance(1000);
  ASSERT_TRUE(state->device(7)->names);
  // The state keeps each name as 20 bytes, padded with NUL: 5 letters plus 15 NULs.
  EXPECT_EQ(state->device(7)->names->at(0), std::string("Stage") + std::string(15, '\0'));
  // Storing preset 2 named "Hall" lands at index 1, the same preset-n-at-n-minus-1 rule as the
  // recall; 4 letters plus 16 NULs make 20 bytes again.
  give(storeFrame(6, 2, "Hall"));
  loop.advance(1000);
  EXPECT_EQ(client.got.size(), 2u);
  EXPECT_EQ(state->device(7)->names->at(1), std::string("Hall") + std::string(16, '\0'));
  // One Names change for the read and one for the store.
  EXPECT_EQ(changes, std::vector<DeviceChange>({{DeviceChange::Names, 7, {}}, {DeviceChange::Names, 7, {}}}));
  // ID 1's names were never read, so the state holds none for it.
  EXPECT_FALSE(state->device(1)->names);
}

class PolledStateTest : public DeviceStateTest {
 protected:
  // A poll period of 2000 ms with every device switched on.
  PolledStateTest() : DeviceStateTest(2000) {}
};

TEST_F(PolledStateTest, EveryKnownDeviceIsPolledAtItsPeriod) {
  startUp();
  line.device(2)->temperatureReading = 3333;
  // 6000 ms gives three rounds. Only the three known addresses are polled, never the seven IDs the
  // search found empty.
  loop.advance(6000);
  std::vector<Bytes> want;
  for (int round = 0; round < 3; ++round)
    for (uint8_t a : {0, 1, 6}) want.push_back(pollFrame(a));
  ASSERT_THAT(sentFrames(), ElementsAreArray(want));
  // Each poll is compared with the poll of the same address one round earlier, three frames back;
  // it must follow 2 s later, within 1 ms either way.
  for (size_t i = 3; i < sent.size(); ++i) {
    EXPECT_GE(sent[i].startMicros, sent[i - 3].startMicros + 1'999'000);
    EXPECT_LE(sent[i].startMicros, sent[i - 3].startMicros + 2'001'000);
  }
  // Within a round, one after another's reply.
  EXPECT_LE(sent[1].startMicros, answered[0].endMicros + 1000);
  EXPECT_EQ(state->device(2)->status->temperatureReading, 3333);
  // Only ID 2's reading changed, so only one Status change is reported; a poll that finds nothing
  // new reports nothing.
  EXPECT_EQ(changes, std::vector<DeviceChange>({{DeviceChange::Status, 2, {}}}));
  EXPECT_TRUE(client.got.empty());
}

TEST_F(PolledStateTest, AClientsRequestGoesBeforeWaitingPollsAndGetsOnlyItsOwnReply) {
  startUp();
  // The next round starts: its first poll goes out, the other two wait.
  while (sent.empty()) loop.advance(1);
  ASSERT_EQ(sent[0].bytes, pollFrame(0));
  give(systemReadFrame(1));
  loop.advance(1000);
  // The client's request goes right after the poll already on the line, ahead of the two polls
  // that were waiting.
  ASSERT_THAT(sentFrames(),
              ElementsAre(pollFrame(0), systemReadFrame(1), pollFrame(1), pollFrame(6)));
  // It waited for the poll on the line and nothing else.
  EXPECT_LE(sent[1].startMicros, answered[0].endMicros + 1000);
  ASSERT_EQ(client.got.size(), 1u);
  // The client receives `answered[1]`, the reply to its own request, and not the replies to the
  // polls around it.
  EXPECT_EQ(client.got[0], answered[1].bytes);
  EXPECT_EQ(client.got[0][6], kCmdSystem);
}

TEST_F(PolledStateTest, ADeviceThatFallsSilentIsAbsentAfterThreeMissesAndBackWhenItAnswers) {
  startUp();
  line.setSilent(7, true);
  // Two rounds bring two misses, which is not yet enough to count as absent.
  loop.advance(4000);  // two rounds
  EXPECT_TRUE(state->device(7)->online);
  loop.advance(2000);
  // The third miss makes ID 7 absent, while ID 2 keeps answering.
  EXPECT_FALSE(state->device(7)->online);
  EXPECT_TRUE(state->device(2)->online);
  loop.advance(4000);  // still polled, still silent: said once
  EXPECT_EQ(logged("sim: ID 7 absent: no answer to 3 requests in a row"), 1);
  // An absent device is still polled, and its further misses write no new log line and report no
  // further change.
  EXPECT_EQ(sentFrames().back(), pollFrame(6));
  EXPECT_EQ(changes, std::vector<DeviceChange>({{DeviceChange::Absent, 7, {}}}));

  // Back: what it holds may have changed meanwhile, and is read again.
  line.device(7)->currentGroup[0] = 77;
  line.setSilent(7, false);
  sent.clear();
  loop.advance(2000);
  EXPECT_TRUE(state->device(7)->online);
  EXPECT_EQ(state->device(7)->group->at(0), 77);
  EXPECT_EQ(logged("sim: ID 7 answers again"), 1);
  // When ID 7 answers again, its group and system block are read straight after the round's polls.
  EXPECT_THAT(sentFrames(), ElementsAre(pollFrame(0), pollFrame(1), pollFrame(6), groupReadFrame(6, 0),
                                        systemReadFrame(6)));
}

class LateAmplifierTest : public DeviceStateTest {
 protected:
  // ID 7 is silent from the start, so the search finds only IDs 1 and 2, and polls come every 2000
  // ms.
  LateAmplifierTest() : DeviceStateTest(2000, {7}) {}
};

TEST_F(LateAmplifierTest, AnAmplifierSwitchedOnAfterTheSearchIsFoundByThePoll) {
  startUp();
  EXPECT_THAT(knownIds(), ElementsAre(1, 2));
  line.setSilent(7, false);
  // Every fifth round one ID not found yet, in turn (3, 4, 5, 6, then 7), so 7 is found within a
  // minute.
  for (int s = 0; s < 60 && knownIds().size() < 3; s += 2) loop.advance(2000);
  EXPECT_THAT(knownIds(), ElementsAre(1, 2, 7));
  std::vector<uint8_t> probed;
  std::vector<uint64_t> at;
  for (const WireEvent& e : sent)
    if (e.bytes[6] == kCmdStatus && e.bytes[3] != 0 && e.bytes[3] != 1) {
      probed.push_back(e.bytes[3]);
      at.push_back(e.startMicros);
    }
  // Addresses 2 to 6 are IDs 3 to 7, probed in that order, and the probe of 7 found it.
  EXPECT_THAT(probed, ElementsAre(2, 3, 4, 5, 6));
  // Five rounds of 2 s put 10 s between probes; 10 ms of slack is allowed.
  for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 9'990'000u);
  // One more round lets the reads that follow a discovery finish before the parameters are
  // checked.
  loop.advance(2000);
  EXPECT_TRUE(state->params(7).has_value());
  EXPECT_EQ(logged("sim: ID 7 answers"), 1);
}

}  // namespace
}  // namespace audiodsp
