/*
 * Tests of the window's connection handling, driven through the controls on the virtual clock
 * against simulated devices. Each test builds a Started fixture, presses Button3 or changes the
 * port source, runs virtual time, and then reads the frames sent, the dialogs shown, the status
 * bar and the control states. The expected frames come from the frame codec through toHex, so they
 * match the text that sentHex gives. The tests cover the handshake order and the poll spacing,
 * disconnecting, the two-second lockout of the button, unusable ports, a silent device, a lost
 * adapter, broadcast mode and the order of the port list.
 */
#include "ui/connection_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/group_image.h"
#include "protocol/frame_codec.h"
#include "support/form_fixture.h"

namespace audiodsp {
namespace {

using testing::FormFixture;
using testing::simDevices;

// Expected handshake and poll frames addressed to device 0, kept as upper-case hex so they compare
// directly with sentHex output.
const std::string kGroupRead0 = toHex(groupReadFrame(0, 0));
const std::string kNames0 = toHex(namesRequestFrame(0));
const std::string kSystemRead0 = toHex(systemReadFrame(0));
const std::string kPoll0 = toHex(pollFrame(0));

// A window past its start-up search, with what that search sent forgotten.
struct Started : FormFixture {
  explicit Started(SimConfig cfg = simDevices({1}),
                   std::vector<PortInfo> list = {{"COM3", "/dev/audiodsp-demo", "simulated line"}})
      : FormFixture(std::move(cfg), std::move(list)) {
    open();
    run(6000);
    // Start-up frames and dialogs are forgotten, so each test counts only what its own actions
    // cause.
    sent.clear();
    dialogs.clearShown();
  }
  Button& button3() { return *f().c.Button3; }
  std::string status() { return f().c.StatusBar1->panelText(0); }
  // Frames sent from `from` on, with their start times in ms since `t0`.
  std::vector<std::pair<uint64_t, std::string>> timed(uint64_t t0) {
    // Pairs rely on sentHex giving one entry per sent event in the same order. Times are whole ms
    // of startMicros minus t0, which must be in ms and not later than the first frame, or the
    // unsigned result wraps; a frame starting at 12,345,678 µs with t0 = 12,300 gives 45.
    std::vector<std::pair<uint64_t, std::string>> out;
    const std::vector<std::string> hex = sentHex();
    for (size_t i = 0; i < sent.size(); ++i) out.emplace_back(sent[i].startMicros / 1000 - t0, hex[i]);
    return out;
  }
};

TEST(Connection, HandshakeReadsGroupNamesAndSystemBlockThenPollsEvery500ms) {
  Started fx;
  MainForm& f = fx.f();
  // Taken just before the press, so the group read is expected to start at 0 ms.
  const uint64_t t0 = fx.loop.micros() / 1000;
  fx.button3().userClick();
  // While connected the caption reads "Connect" and after closing it reads "Disconnect", as these
  // tests check, and the button is disabled right after each accepted press.
  EXPECT_EQ(fx.button3().caption(), "Connect");
  EXPECT_EQ(fx.status(), "  Connect COM3");
  EXPECT_FALSE(fx.button3().enabled());
  fx.run(3000);

  const auto frames = fx.timed(t0);
  ASSERT_GE(frames.size(), 6u);
  EXPECT_EQ(frames[0], (std::pair<uint64_t, std::string>{0, kGroupRead0}));
  EXPECT_EQ(frames[1].second, kNames0);
  EXPECT_EQ(frames[2].second, kSystemRead0);
  // Frames from index 3 on are all polls; only the gaps between polls are timed, not the gap from
  // the system read to the first poll.
  for (size_t i = 3; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].second, kPoll0);
    if (i > 3) {
      EXPECT_EQ(frames[i].first - frames[i - 1].first, 500u);
    }
  }
  EXPECT_TRUE(fx.dialogs.shown().empty());
  EXPECT_FALSE(f.c.RzComboBox1->enabled());
  EXPECT_FALSE(f.c.RzComboBox6->enabled());
  EXPECT_EQ(f.c.RzLabel32->caption(), "0 dB");
  EXPECT_FALSE(f.c.RzLabel29->caption().empty());
  EXPECT_TRUE(fx.button3().enabled());  // Timer6 gave it back after 2 s
}

TEST(Connection, DisconnectClosesTheLinkAndStopsThePolls) {
  Started fx;
  MainForm& f = fx.f();
  fx.button3().userClick();
  fx.run(3000);
  fx.button3().userClick();
  EXPECT_FALSE(f.portOpen());
  EXPECT_EQ(fx.button3().caption(), "Disconnect");
  EXPECT_EQ(fx.status(), "  Disconnect");
  EXPECT_TRUE(f.c.RzComboBox1->enabled());
  EXPECT_TRUE(f.c.RzComboBox6->enabled());
  fx.sent.clear();
  fx.run(5000);
  EXPECT_TRUE(fx.sent.empty());
  EXPECT_TRUE(fx.dialogs.shown().empty());
}

TEST(Connection, EditTakenForWritingWhenTheLinkIsClosedIsNotWrittenAfterTheNextConnect) {
  Started fx;
  MainForm& f = fx.f();
  // The device's group is saved before connecting, so the test can show later that the pending
  // master volume edit never reached it.
  const SimGroup before = fx.line.device(1)->currentGroup;
  fx.button3().userClick();
  fx.run(3000);
  f.c.TrackBar1->userSetPosition(150);  // master volume
  fx.run(100);                          // taken by the send timer, due to be written 200 ms after
  ASSERT_NE(f.session.takenSlot(), 0);
  fx.button3().userClick();
  // Closing the link drops the taken slot, so the reconnect that follows sends only the handshake
  // and polls.
  EXPECT_FALSE(f.session.writePending());
  fx.run(2000);  // the button comes back
  fx.sent.clear();
  fx.button3().userClick();
  fx.run(3000);

  const std::vector<std::string> frames = fx.sentHex();
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[0], kGroupRead0);
  EXPECT_EQ(frames[1], kNames0);
  EXPECT_EQ(frames[2], kSystemRead0);
  for (size_t i = 3; i < frames.size(); ++i) EXPECT_EQ(frames[i], kPoll0) << i;
  EXPECT_EQ(fx.line.device(1)->currentGroup, before);
  EXPECT_EQ(f.model, decodeImage(before));
}

TEST(Connection, SecondPressWithinTwoSecondsIsIgnored) {
  Started fx;
  const uint64_t pressed = fx.loop.micros();
  fx.button3().userClick();  // its group read takes time on the wire, so time moves on here
  fx.run(1950);
  EXPECT_FALSE(fx.button3().enabled());
  fx.button3().userClick();
  EXPECT_TRUE(fx.f().portOpen());
  EXPECT_EQ(fx.button3().caption(), "Connect");
  // Runs until just past two seconds after the first press: (pressed + 2,000,000 µs − now) / 1000
  // + 1 ms; if now is pressed + 1,962,500 µs, that is 37 + 1 = 38 ms.
  fx.run(static_cast<uint32_t>((pressed + 2'000'000 - fx.loop.micros()) / 1000 + 1));
  EXPECT_TRUE(fx.button3().enabled());
  fx.button3().userClick();
  EXPECT_FALSE(fx.f().portOpen());
}

struct NoPortCase {
  const char* title;
  std::vector<PortInfo> ports;
  const char* reason;  // second status panel
};

class NoPort : public ::testing::TestWithParam<NoPortCase> {};

// Both cases must fail before anything is written: "No port." is shown, the port number stays 0
// and the second panel gives the reason.
TEST_P(NoPort, NothingOpensAndTheReasonIsShown) {
  Started fx(simDevices({1}), GetParam().ports);
  fx.button3().userClick();
  EXPECT_FALSE(fx.f().portOpen());
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{"No port."});
  EXPECT_EQ(fx.button3().caption(), "Disconnect");
  EXPECT_EQ(fx.f().session.portNumber(), 0);
  EXPECT_EQ(fx.f().c.StatusBar1->panelText(1), GetParam().reason);
  EXPECT_TRUE(fx.sent.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NoPort,
                         ::testing::Values(NoPortCase{"empty list", {}, "no port chosen"},
                                           NoPortCase{"name without a number",
                                                      {{"COMX", "/dev/audiodsp-demo", ""}},
                                                      "COMX: No such device"}),
                         [](const auto& info) {
                           // Test names are chosen by case index, since the titles hold spaces.
                           return info.index == 0 ? std::string("EmptyList") : std::string("NotANumber");
                         });

TEST(Connection, SilentDeviceEndsTheHandshakeWithTheFirstTimeout) {
  Started fx;
  fx.line.setAllSilent(true);
  fx.button3().userClick();
  // The first handshake timeout falls between 799 and 801 ms of running after the press returns.
  fx.run(799);
  EXPECT_TRUE(fx.f().portOpen());
  fx.run(2);
  EXPECT_FALSE(fx.f().portOpen());
  EXPECT_EQ(fx.dialogs.messages(),
            std::vector<std::string>{"overtime,please make suer the device id correct."});
  EXPECT_EQ(fx.button3().caption(), "Disconnect");
  fx.run(5000);  // the later handshake timers were stopped with the first
  EXPECT_EQ(fx.dialogs.messages().size(), 1u);
  // Only the group read went out; no retry or later handshake frame follows the timeout.
  EXPECT_EQ(fx.sent.size(), 1u);
}

TEST(Connection, LostPortDisconnectsWithinThreeSeconds) {
  Started fx;
  fx.button3().userClick();
  fx.run(3000);
  // Emptying the port source stands for a pulled adapter; the periodic port check must notice it
  // within 3 s and disconnect.
  fx.ports.set({});  // the adapter was pulled
  fx.run(3000);
  EXPECT_FALSE(fx.f().portOpen());
  EXPECT_EQ(fx.button3().caption(), "Disconnect");
  const std::vector<std::string> messages = fx.dialogs.messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "No port.");
}

TEST(Connection, BroadcastNoticeAnsweredNoOpensAndClosesAgain) {
  Started fx(simDevices({12}));
  fx.get<Button>("RzButton8").userClick();
  fx.dialogs.clearShown();
  // The answer is scripted before the press so that the question asked during connect receives it.
  fx.dialogs.answer(Answer::No);
  fx.button3().userClick();
  EXPECT_FALSE(fx.f().portOpen());
  EXPECT_EQ(fx.button3().caption(), "Disconnect");
  ASSERT_EQ(fx.dialogs.shown().size(), 1u);
  EXPECT_EQ(fx.dialogs.shown()[0],
            (DialogRecord{DialogRecord::Kind::Question, "Notice",
                          "In broadcast mode must put all equipment unified data, otherwise cannot broadcast "
                          "mode.",
                          DialogIcon::Question, Answer::No}));
  EXPECT_TRUE(fx.sent.empty());
}

TEST(Connection, BroadcastNoticeAnsweredYesLocksTheWindowAndOpensTheInitialDataBox) {
  Started fx(simDevices({12}));
  MainForm& f = fx.f();
  fx.get<Button>("RzButton8").userClick();
  fx.dialogs.answer(Answer::Yes);
  fx.button3().userClick();
  EXPECT_TRUE(f.portOpen());
  EXPECT_EQ(fx.button3().caption(), "Connect");
  EXPECT_TRUE(f.c.RzGroupBox16->visible());
  EXPECT_EQ(f.c.RzGroupBox16->left(), 208);
  EXPECT_EQ(f.c.RzGroupBox16->top(), 232);
  for (Control* locked : {static_cast<Control*>(f.c.GroupBox1), static_cast<Control*>(f.c.GroupBox2),
                          static_cast<Control*>(f.c.RzGroupBox4), static_cast<Control*>(f.c.FileMenu)})
    EXPECT_FALSE(locked->enabled()) << locked->name();
  fx.run(5000);
  // Broadcast mode with the initial data box open keeps the link open but silent.
  EXPECT_TRUE(fx.sent.empty());  // no group read and no poll until the initial data is done
  EXPECT_TRUE(f.portOpen());
  // The close glyph of the initial data box disconnects through the command.
  f.connectCommand();
  EXPECT_FALSE(f.portOpen());
  EXPECT_FALSE(f.c.RzGroupBox16->visible());
  EXPECT_TRUE(f.c.FileMenu->enabled());
}

TEST(PortList, SortedAsTextLastSelectedAndNewAdapterSeenWithinThreeSeconds) {
  Started fx(simDevices({1}),
             {{"COM2", "/dev/ttyS1", ""}, {"COM10", "/dev/ttyUSB0", ""}, {"COM1", "/dev/ttyS0", ""}});
  MainForm& f = fx.f();
  ConnectionControl& cc = *f.part<ConnectionControl>();
  // Items sort as text, so "COM10" comes before "COM2". portNumbers keeps the numbers in the same
  // order as the items.
  EXPECT_EQ(f.c.RzComboBox1->items(), (std::vector<std::string>{"COM1", "COM10", "COM2"}));
  EXPECT_EQ(f.c.RzComboBox1->text(), "COM2");
  EXPECT_EQ(cc.portNumbers(), (std::vector<int>{1, 10, 2}));

  fx.ports.set({{"COM2", "/dev/ttyS1", ""},
                {"COM10", "/dev/ttyUSB0", ""},
                {"COM1", "/dev/ttyS0", ""},
                {"COM11", "/dev/ttyACM0", ""}});
  // A new adapter appears after the 3 s refresh without moving the selection, and its device path
  // becomes reachable by number.
  fx.run(3000);
  EXPECT_EQ(f.c.RzComboBox1->items(), (std::vector<std::string>{"COM1", "COM10", "COM11", "COM2"}));
  EXPECT_EQ(f.c.RzComboBox1->text(), "COM2");
  EXPECT_EQ(cc.portNumbers(), (std::vector<int>{1, 10, 11, 2}));
  EXPECT_EQ(f.session.portPath(11), "/dev/ttyACM0");
}

}  // namespace
}  // namespace audiodsp
