// Several clients on one simulated line through the line owner, on the virtual clock: who gets which
// reply, what goes on the wire and when.
#include "daemon/line_owner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/virtual_loop.h"
#include "protocol/frame_codec.h"
#include "protocol/line_time.h"
#include "sim/sim_serial_device.h"
#include "sim/virtual_line.h"
#include "support/sim_devices.h"

namespace audiodsp {
namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class TestClient final : public LineClient {
 public:
  explicit TestClient(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  void deliver(std::span<const uint8_t> bytes) override { got.emplace_back(bytes.begin(), bytes.end()); }
  void cutOff() override { cut = true; }

  std::vector<Bytes> got;
  bool cut = false;

 private:
  std::string name_;
};

Bytes paramWrite(uint8_t address) {
  const Bytes block{1, 2, 3, 4, 5, 6, 7, 8};
  return buildFrame(address, kTypeWrite, 0, 0x00, 0, block);
}

Bytes whole(const ImageWrite& w) {
  Bytes frame = w.header;
  frame.insert(frame.end(), w.body.begin(), w.body.end());
  return frame;
}

class LineOwnerTest : public ::testing::Test {
 protected:
  explicit LineOwnerTest(SimConfig cfg = testing::simDevices({1, 2, 7})) : line(std::move(cfg)) {
    device.onWire = [this](const WireEvent& e) { (e.fromHost ? sent : answered).push_back(e); };
    EXPECT_FALSE(device.open("sim"));
    owner = std::make_unique<LineOwner>(loop, device, "sim", LineOwnerOptions{},
                                        [this](const std::string& l) { log.push_back(l); });
    owner->onLineLost = [this] { ++lost; };
    EXPECT_TRUE(owner->start());
    for (TestClient* client : {&a, &b, &c}) owner->attach(*client);
  }

  void give(TestClient& client, const Bytes& bytes) { owner->receive(client, bytes); }

  std::vector<Bytes> sentFrames() const {
    std::vector<Bytes> out;
    for (const WireEvent& e : sent) out.push_back(e.bytes);
    return out;
  }
  bool logged(const std::string& text) const {
    for (const std::string& l : log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  VirtualLoop loop;
  VirtualLine line;
  SimSerialDevice device{loop, line};
  std::vector<WireEvent> sent, answered;
  std::vector<std::string> log;
  int lost = 0;
  TestClient a{"client 1"}, b{"client 2"}, c{"client 3"};
  std::unique_ptr<LineOwner> owner;
};

TEST_F(LineOwnerTest, EachReplyGoesToItsRequesterAndRequestsTakeTurns) {
  give(a, pollFrame(0));
  give(a, namesRequestFrame(0));
  give(b, pollFrame(1));
  give(c, systemReadFrame(6));
  loop.advance(3000);

  // One request at a time, a turn each: a's second request waits until b and c had theirs.
  EXPECT_THAT(sentFrames(),
              ElementsAre(pollFrame(0), pollFrame(1), systemReadFrame(6), namesRequestFrame(0)));
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i].startMicros, answered[i - 1].endMicros);

  ASSERT_EQ(a.got.size(), 2u);
  EXPECT_EQ(a.got[0], answered[0].bytes);
  EXPECT_EQ(a.got[1], answered[3].bytes);
  EXPECT_EQ(a.got[1][6], kCmdNames);
  ASSERT_EQ(b.got.size(), 1u);
  EXPECT_EQ(b.got[0][3], 1);  // from ID 2
  EXPECT_EQ(b.got[0][6], kCmdStatus);
  ASSERT_EQ(c.got.size(), 1u);
  EXPECT_EQ(c.got[0][3], 6);  // from ID 7
  EXPECT_EQ(c.got[0][6], kCmdSystem);
}

TEST_F(LineOwnerTest, AWriteHoldsTheLineForItsClient) {
  give(a, paramWrite(0));
  give(b, pollFrame(1));
  loop.advance(10);
  give(a, pollFrame(0));  // someone else waits: a's next request waits for its turn
  loop.advance(2000);
  ASSERT_THAT(sentFrames(), ElementsAre(paramWrite(0), pollFrame(1), pollFrame(0)));
  EXPECT_GE(sent[1].startMicros, sent[0].endMicros + 300'000);
  EXPECT_LE(sent[1].startMicros, sent[0].endMicros + 302'000);
  EXPECT_EQ(b.got.size(), 1u);
  EXPECT_EQ(a.got.size(), 1u);
}

TEST_F(LineOwnerTest, WithinItsHoldTheHolderGoesOnAndTheHoldOutlastsItsReply) {
  give(a, paramWrite(0));
  loop.advance(50);
  give(a, pollFrame(0));  // nobody else waits: out at once
  give(b, pollFrame(1));  // only once a's hold is over
  loop.advance(2000);
  ASSERT_THAT(sentFrames(), ElementsAre(paramWrite(0), pollFrame(0), pollFrame(1)));
  EXPECT_LT(sent[1].startMicros, sent[0].endMicros + 60'000);
  EXPECT_GE(sent[2].startMicros, sent[0].endMicros + 300'000);
  EXPECT_EQ(a.got.size(), 1u);
  EXPECT_EQ(b.got.size(), 1u);
}

TEST_F(LineOwnerTest, AnImageWriteGoesOutInTwoPiecesWithTheDevicesPause) {
  std::array<uint8_t, kImageSize> image{};
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    ImageWrite write;
    uint64_t pauseMs;
  };
  for (const Case& k : {Case{groupWrite(0, image), 100}, Case{blockWrite(0, 3, image), 50}}) {
    SCOPED_TRACE(k.pauseMs);
    sent.clear();
    give(a, whole(k.write));
    give(b, pollFrame(1));
    loop.advance(3000);
    ASSERT_THAT(sentFrames(), ElementsAre(k.write.header, k.write.body, pollFrame(1)));
    EXPECT_GE(sent[1].startMicros, sent[0].endMicros + k.pauseMs * 1000);
    EXPECT_LE(sent[1].startMicros, sent[0].endMicros + (k.pauseMs + 1) * 1000);
    EXPECT_GE(sent[2].startMicros, sent[1].endMicros + 1'000'000);  // a long hold after an image
  }
  EXPECT_TRUE(std::equal(image.begin(), image.end(), line.device(1)->currentGroup.begin()));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), line.device(1)->storedGroups[2].begin()));
}

// On a pseudo-terminal the body of an image is still on its way when its writer's read goes out within
// the hold: the read's reply can only begin after both, and waiting for it counts from there.
TEST_F(LineOwnerTest, AReadRightBehindAnImageWaitsForTheImageToLeaveTheLine) {
  device.takeWritesAtOnce();
  std::array<uint8_t, kImageSize> image{};
  image[5] = 0x42;
  give(a, whole(groupWrite(0, image)));
  loop.advance(120);  // the header and the pause are over; the body is being written
  give(a, groupReadFrame(0, 0));
  loop.advance(3000);
  ASSERT_EQ(sent.size(), 3u);
  ASSERT_EQ(a.got.size(), 1u);
  EXPECT_EQ(a.got[0].size(), kImageFrameSize);
  EXPECT_EQ(a.got[0][kDataOffset + 5], 0x42);
  EXPECT_FALSE(logged("cut short"));
}

TEST_F(LineOwnerTest, AClientThatLeavesHalfWayPutsNothingOnTheWire) {
  const Bytes poll = pollFrame(0);
  std::array<uint8_t, kImageSize> image{};
  const Bytes image332 = whole(groupWrite(0, image));
  give(a, Bytes(poll.begin(), poll.begin() + 11));
  give(c, Bytes(image332.begin(), image332.begin() + 200));
  owner->leave(a);
  owner->leave(c);
  give(b, pollFrame(1));
  loop.advance(1000);
  EXPECT_THAT(sentFrames(), ElementsAre(pollFrame(1)));
  EXPECT_EQ(line.device(1)->log.size(), 0u);
  EXPECT_EQ(b.got.size(), 1u);
  EXPECT_EQ(owner->clientCount(), 1u);
}

TEST_F(LineOwnerTest, AnImageWriteWhoseClientLeavesInThePauseGoesOutWholeAndKeepsItsHold) {
  std::array<uint8_t, kImageSize> image{};
  image[0] = 0x5A;
  const ImageWrite w = groupWrite(0, image);
  give(a, whole(w));
  give(b, pollFrame(1));
  loop.advance(50);
  owner->leave(a);
  loop.advance(3000);
  ASSERT_THAT(sentFrames(), ElementsAre(w.header, w.body, pollFrame(1)));
  EXPECT_GE(sent[2].startMicros, sent[1].endMicros + 1'000'000);
  EXPECT_EQ(line.device(1)->currentGroup[0], 0x5A);
  EXPECT_EQ(b.got.size(), 1u);
  EXPECT_TRUE(a.got.empty());
}

TEST_F(LineOwnerTest, BadFramesFromAClientAreDroppedAndTheOthersUnharmed) {
  Bytes wrongCheck = pollFrame(0);
  wrongCheck[10] ^= 0x01;
  Bytes wrongLength = pollFrame(0);
  wrongLength[9] = 0x08;
  give(a, {0x00, 0x13, 0x37, 0xA5, 0x42});
  give(a, wrongCheck);
  give(b, pollFrame(1));
  give(a, wrongLength);
  give(a, pollFrame(6));
  loop.advance(2000);
  EXPECT_THAT(sentFrames(), ElementsAre(pollFrame(1), pollFrame(6)));
  ASSERT_EQ(a.got.size(), 1u);
  EXPECT_EQ(a.got[0][3], 6);
  ASSERT_EQ(b.got.size(), 1u);
  EXPECT_EQ(b.got[0][3], 1);
  EXPECT_TRUE(logged("client 1: frame with a wrong check byte dropped"));
  EXPECT_TRUE(logged("client 1: 5 bytes that are no frame of the protocol dropped"));
  EXPECT_FALSE(a.cut);
}

TEST_F(LineOwnerTest, AFloodingClientIsCutOff) {
  Bytes flood;
  while (flood.size() <= 64 * 1024) {
    const Bytes p = pollFrame(0);
    flood.insert(flood.end(), p.begin(), p.end());
  }
  give(b, pollFrame(1));
  give(a, flood);
  give(a, pollFrame(0));  // forgotten: no longer a client
  loop.advance(2000);
  EXPECT_TRUE(a.cut);
  EXPECT_FALSE(b.cut);
  EXPECT_THAT(sentFrames(), ElementsAre(pollFrame(1)));
  EXPECT_EQ(b.got.size(), 1u);
  EXPECT_TRUE(logged("client 1: more than 64 KiB waiting; cut off"));
}

// Records what the owner tells of the line's traffic.
class Watcher final : public LineObserver {
 public:
  void sent(std::span<const uint8_t> request) override { events.push_back("sent " + toHex(request)); }
  void answered(std::span<const uint8_t> request, std::span<const uint8_t> reply) override {
    events.push_back("answered " + toHex(request) + " with " + toHex(reply));
  }
  void unanswered(std::span<const uint8_t> request, bool damaged) override {
    events.push_back(std::string(damaged ? "damaged " : "unanswered ") + toHex(request));
  }
  std::vector<std::string> events;
};

TEST_F(LineOwnerTest, TheObserverHearsEveryRequestAndWhatCameOfItWhoeverAsked) {
  Watcher watcher;
  owner->setObserver(&watcher);
  std::vector<Bytes> own;
  give(a, pollFrame(0));
  give(b, paramWrite(1));
  ASSERT_TRUE(
      owner->ask(pollFrame(4), [&](std::span<const uint8_t> r) { own.emplace_back(r.begin(), r.end()); }));
  ASSERT_TRUE(
      owner->ask(pollFrame(6), [&](std::span<const uint8_t> r) { own.emplace_back(r.begin(), r.end()); }));
  loop.advance(3000);

  ASSERT_THAT(sentFrames(), ElementsAre(pollFrame(0), paramWrite(1), pollFrame(4), pollFrame(6)));
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_THAT(watcher.events,
              ElementsAre("sent " + toHex(pollFrame(0)),
                          "answered " + toHex(pollFrame(0)) + " with " + toHex(answered[0].bytes),
                          "sent " + toHex(paramWrite(1)), "sent " + toHex(pollFrame(4)),
                          "unanswered " + toHex(pollFrame(4)), "sent " + toHex(pollFrame(6)),
                          "answered " + toHex(pollFrame(6)) + " with " + toHex(answered[1].bytes)));
  // Nothing came from ID 5; ID 7's reply went to the daemon and to no client.
  EXPECT_THAT(own, ElementsAre(Bytes{}, answered[1].bytes));
  EXPECT_THAT(a.got, ElementsAre(answered[0].bytes));
  EXPECT_TRUE(b.got.empty() && c.got.empty());
}

// The daemon's own request waits while any client has a frame waiting or a hold running.
TEST_F(LineOwnerTest, TheDaemonsOwnRequestsComeAfterEveryClientsAndTheirHolds) {
  int done = 0;
  give(a, paramWrite(0));
  ASSERT_TRUE(owner->ask(pollFrame(1), [&](std::span<const uint8_t> r) { done += r.empty() ? 100 : 1; }));
  give(b, pollFrame(6));
  loop.advance(100);
  give(a, pollFrame(0));  // within its hold, before the daemon's own
  loop.advance(2000);
  ASSERT_THAT(sentFrames(), ElementsAre(paramWrite(0), pollFrame(6), pollFrame(0), pollFrame(1)));
  EXPECT_GE(sent[1].startMicros, sent[0].endMicros + 300'000);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(a.got.size(), 1u);
  EXPECT_EQ(b.got.size(), 1u);
  EXPECT_TRUE(c.got.empty());
  // A request of its own must bring a reply: a write does not go this way.
  EXPECT_FALSE(owner->ask(paramWrite(0), nullptr));
  EXPECT_EQ(owner->ownRequestsWaiting(), 0u);
}

class LateReplyTest : public LineOwnerTest {
 protected:
  static SimConfig slow() {
    SimConfig cfg = testing::simDevices({1, 2, 7});
    cfg.replyDelayMs = 200;  // beyond a status reply's time on the line and the 100 ms of grace
    return cfg;
  }
  LateReplyTest() : LineOwnerTest(slow()) {}
};

TEST_F(LateReplyTest, AReplyNobodyWaitsForGoesToNobody) {
  give(a, pollFrame(0));
  give(b, pollFrame(1));
  loop.advance(2000);
  // a's reply comes while b waits for ID 2: it is not b's.
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_GT(answered[0].startMicros, sent[1].endMicros);
  EXPECT_LT(answered[0].endMicros, sent[1].endMicros + 121'000);
  EXPECT_TRUE(a.got.empty());
  EXPECT_TRUE(b.got.empty());
  EXPECT_TRUE(logged("a reply nobody waits for dropped: A5A5A50052002B"));
}

TEST_F(LineOwnerTest, ALostLineCutsEveryClientOff) {
  give(a, pollFrame(0));
  device.pullLine();
  loop.advance(100);
  EXPECT_FALSE(owner->lineUp());
  EXPECT_EQ(lost, 1);
  EXPECT_TRUE(a.cut && b.cut && c.cut);
  EXPECT_EQ(owner->clientCount(), 0u);
  // Each client's end is logged, as when it leaves by itself.
  for (const char* name : {"client 1", "client 2", "client 3"})
    EXPECT_TRUE(logged(std::string(name) + " gone with the line")) << name;
  TestClient late{"client 4"};
  owner->attach(late);
  EXPECT_TRUE(late.cut);
}

}  // namespace
}  // namespace audiodsp
