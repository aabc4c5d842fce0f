// The device session on its own, with no window: on the simulated amplifier and the virtual clock it
// connects, goes through the handshake, keeps the link alive, gives the link up when the device falls
// silent or the adapter is pulled out, and tells every listener of each event, in order.
#include "session/device_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/display_format.h"
#include "platform/virtual_loop.h"
#include "protocol/frame_codec.h"
#include "shell/line_loss_message.h"
#include "sim/sim_serial_device.h"
#include "sim/virtual_line.h"

namespace audiodsp::testing {
namespace {

using Bytes = std::vector<uint8_t>;

const char* stateName(ConnectionState state) {
  switch (state) {
    case ConnectionState::Disconnected:
      return "disconnected";
    case ConnectionState::Handshake:
      return "handshake";
    case ConnectionState::Connected:
      return "connected";
    case ConnectionState::Broadcast:
      return "broadcast";
  }
  return "?";
}

// A listener on every event of the session, writing down what it hears with the time.
struct Ear {
  std::vector<std::string> heard;

  void listen(DeviceSession& session, VirtualLoop& loop) {
    const auto note = [this, &loop](std::string what) {
      heard.push_back(std::to_string(loop.tick()) + " " + std::move(what));
    };
    SessionEvents& e = session.events;
    e.connection.add([note](ConnectionState s) { note(stateName(s)); });
    e.status.add([note](uint16_t reading, uint8_t db) {
      note("status " + formatTemperature(reading) + " " + formatAttenuation(db));
    });
    e.groupApplied.add([note](const std::string& text) { note("group " + text.substr(0, 20)); });
    e.exchangeBegun.add([note](Exchange) { note("exchange begun"); });
    e.exchangeEnded.add([note](Exchange, ExchangeEnding) { note("exchange ended"); });
    e.lineLost.add([note](LineLoss loss) { note(std::string("lost: ") + lineLossMessage(loss)); });
    e.disconnecting.add([note] { note("disconnecting"); });
    e.slotWritten.add([note] { note("slot written"); });
  }
  std::vector<std::string> startingWith(const std::string& what) const {
    std::vector<std::string> out;
    for (const std::string& h : heard)
      if (h.substr(h.find(' ') + 1).starts_with(what)) out.push_back(h);
    return out;
  }
};

class DeviceSessionTest : public ::testing::Test {
 protected:
  DeviceSessionTest() {
    session.setPortPath(kPort, "sim");
    device.onWire = [this](const WireEvent& e) {
      if (e.fromHost) written.push_back(e.bytes);
    };
    first.listen(session, loop);
    second.listen(session, loop);
    // Whoever owns the connection decides to give a lost link up.
    session.events.lineLost.add([this](LineLoss) { session.disconnect(); });
  }

  // Both listeners heard the same, in the same order.
  void expectBothHeard(const std::vector<std::string>& expected) {
    EXPECT_EQ(first.heard, expected);
    EXPECT_EQ(second.heard, expected);
  }

  static SimConfig config() {
    SimConfig cfg;
    cfg.ids = {1};
    cfg.replyDelayMs = 5;
    cfg.temperatureReading = 3219;
    cfg.attenuationDb = 12;
    return cfg;
  }

  static constexpr int kPort = 1;
  VirtualLoop loop;
  VirtualLine line{config()};
  SimSerialDevice device{loop, line};
  DeviceSession session{loop, device};
  Ear first, second;
  std::vector<Bytes> written;
};

const std::string kDeg = "\xC2\xB0";

TEST_F(DeviceSessionTest, ConnectsKeepsTheLinkAliveAndDisconnects) {
  const std::string group =
      toHex(buildFrame(0x00, kTypeData, 0, kCmdCurrentGroup, 0, line.device(1)->currentGroup));
  ASSERT_TRUE(session.connect(kPort));
  EXPECT_EQ(session.state(), ConnectionState::Handshake);
  loop.advance(3000);
  EXPECT_EQ(session.state(), ConnectionState::Connected);
  EXPECT_TRUE(session.polling());
  EXPECT_FALSE(session.handshakeRunning());

  // The group read, the names request once the group is in, the queued settings read, then polls.
  ASSERT_GE(written.size(), 5u);
  EXPECT_EQ(written[0], groupReadFrame(0, 0));
  EXPECT_EQ(written[1], namesRequestFrame(0));
  EXPECT_EQ(written[2], systemReadFrame(0));
  for (size_t i = 3; i < written.size(); ++i) EXPECT_EQ(written[i], pollFrame(0)) << i;

  const std::vector<std::string> group1 = first.startingWith("group");
  ASSERT_EQ(group1.size(), 1u);
  EXPECT_EQ(group1[0].substr(group1[0].find(' ') + 1), "group " + group.substr(0, 20));
  const std::vector<std::string> status = first.startingWith("status");
  ASSERT_GE(status.size(), 3u);
  EXPECT_EQ(status.back().substr(status.back().find(' ') + 1), "status 32 " + kDeg + "C 12 dB");

  // Of the frames, only the settings read went through the queue.
  EXPECT_EQ(first.startingWith("slot written").size(), 1u);
  loop.advance(60'000);
  EXPECT_TRUE(first.startingWith("lost").empty());
  EXPECT_GE(first.startingWith("status").size(), 120u);

  session.disconnect();
  EXPECT_FALSE(session.portOpen());
  EXPECT_EQ(session.portNumber(), -1);
  EXPECT_FALSE(session.polling());
  const size_t sent = written.size();
  loop.advance(5000);
  EXPECT_EQ(written.size(), sent);

  std::vector<std::string> states;
  for (const std::string& h : first.heard)
    if (h.ends_with("handshake") || h.ends_with("connected") || h.ends_with("disconnecting"))
      states.push_back(h);
  ASSERT_EQ(states.size(), 4u);
  EXPECT_TRUE(states[0].ends_with(" handshake"));
  EXPECT_TRUE(states[1].ends_with(" connected"));
  EXPECT_TRUE(states[2].ends_with(" disconnecting"));
  EXPECT_TRUE(states[3].ends_with(" disconnected"));
  EXPECT_EQ(second.heard, first.heard);
}

struct LossCase {
  const char* name;
  uint64_t failAtMs;  // when the device falls silent or the adapter is pulled out
  bool pull;
  const char* message;
  uint64_t lostFromMs, lostToMs;  // when the loss is told
};

class DeviceSessionLoss : public DeviceSessionTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(DeviceSessionLoss, IsToldOnceToEveryListenerAndTheOwnerDisconnects) {
  const LossCase& c = GetParam();
  if (c.failAtMs == 0) line.setSilent(1, true);
  ASSERT_TRUE(session.connect(kPort));
  if (c.failAtMs > 0) {
    loop.advance(c.failAtMs);
    ASSERT_EQ(session.state(), ConnectionState::Connected);
    if (c.pull) {
      device.pullLine();
    } else {
      line.setSilent(1, true);
    }
  }
  loop.advance(10'000);

  const std::vector<std::string> lost = first.startingWith("lost");
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].substr(lost[0].find(' ') + 1), std::string("lost: ") + c.message);
  const uint64_t at = std::stoull(lost[0]);
  EXPECT_GE(at, c.lostFromMs);
  EXPECT_LE(at, c.lostToMs);
  EXPECT_EQ(session.state(), ConnectionState::Disconnected);
  EXPECT_FALSE(session.portOpen());
  EXPECT_FALSE(session.handshakeRunning());
  EXPECT_EQ(first.heard.back().substr(first.heard.back().find(' ') + 1), "disconnected");
  EXPECT_EQ(second.heard, first.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, DeviceSessionLoss,
    ::testing::Values(LossCase{"NoAnswerAtAll", 0, false, "overtime,please make suer the device id correct.",
                               800, 820},
                      // The watchdog counts from the first unanswered poll (every 500 ms) and gives up 2 s
                      // later.
                      LossCase{"SilentAfterTheHandshake", 3000, false, "interrupt.", 5000, 5600},
                      LossCase{"AdapterPulledOut", 3000, true, "interrupt.", 5000, 5600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSessionTest, ExchangesStopAndResumePollingAndAreToldToEveryListener) {
  ASSERT_TRUE(session.connect(kPort));
  loop.advance(3000);
  first.heard.clear();
  second.heard.clear();

  const uint64_t begun = loop.tick();
  session.beginExchange(Exchange::SaveBank, Polling::All);
  EXPECT_FALSE(session.polling());
  EXPECT_FALSE(session.sending());
  const size_t sent = written.size();
  loop.advance(4000);  // no poll, and no watchdog either
  EXPECT_EQ(written.size(), sent);
  session.endExchange(Exchange::SaveBank, ExchangeEnding::Done, Polling::All);
  EXPECT_TRUE(session.polling());
  loop.advance(600);
  EXPECT_GT(written.size(), sent);
  EXPECT_EQ(first.heard.front(), std::to_string(begun) + " exchange begun");
  EXPECT_EQ(first.startingWith("exchange ended"),
            std::vector<std::string>{std::to_string(begun + 4000) + " exchange ended"});
  EXPECT_TRUE(first.startingWith("lost").empty());
  EXPECT_EQ(second.heard, first.heard);
}

// Each exchange is ended once: by the one that replaces it, by its own end, or by the line it was on.
TEST_F(DeviceSessionTest, AnExchangeEndsOnceWithHowItEnded) {
  std::vector<std::pair<Exchange, std::optional<ExchangeEnding>>> heard;
  session.events.exchangeBegun.add([&heard](Exchange e) { heard.emplace_back(e, std::nullopt); });
  session.events.exchangeEnded.add([&heard](Exchange e, ExchangeEnding how) { heard.emplace_back(e, how); });
  ASSERT_TRUE(session.connect(kPort));
  loop.advance(3000);

  session.beginExchange(Exchange::SaveGroup);
  session.beginExchange(Exchange::IdAssignment);
  session.endExchange(Exchange::SaveGroup, ExchangeEnding::Done);  // a late reply: ended already
  line.setSilent(1, true);
  loop.advance(5000);  // the watchdog gives the line up, and its owner disconnects
  ASSERT_EQ(session.state(), ConnectionState::Disconnected);
  session.endExchange(Exchange::IdAssignment, ExchangeEnding::Done);
  using Heard = decltype(heard)::value_type;
  EXPECT_EQ(heard, (std::vector<Heard>{{Exchange::SaveGroup, std::nullopt},
                                       {Exchange::SaveGroup, ExchangeEnding::Cancelled},
                                       {Exchange::IdAssignment, std::nullopt},
                                       {Exchange::IdAssignment, ExchangeEnding::LineLost}}));
}

TEST_F(DeviceSessionTest, AppliedGroupsReachEveryListenerBeforeQueuedFramesAreDropped) {
  std::vector<int> pendingWhenHeard;
  session.events.groupApplied.add([this, &pendingWhenHeard](const std::string&) {
    pendingWhenHeard.push_back(session.frameQueue().lowestPending());
  });
  session.markSlot(5);
  session.receivedText() = "A5A5";
  session.applyGroup("A5A5A5005200280000014000");
  expectBothHeard({"0 group A5A5A500520028000001"});
  EXPECT_EQ(pendingWhenHeard, std::vector<int>{5});
  EXPECT_EQ(session.frameQueue().lowestPending(), 0);
  EXPECT_TRUE(session.receivedText().empty());
}

}  // namespace
}  // namespace audiodsp::testing
